#include "ConversationView.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace xuma {

namespace {

// The user state of a paragraph that a cut ends: its text goes on in the next one.
constexpr int kGoesOn = 1;

// Where to cut a long line behind kParagraphChars: the end of the first run of blanks after
// that, so that the next paragraph starts with a word. None in a line without a blank there.
qsizetype cutAfter(QStringView line)
{
    for (qsizetype i = ConversationView::kParagraphChars; i < line.size(); ++i) {
        if (line[i - 1] == u' ' && line[i] != u' ')
            return i;
    }
    return -1;
}

} // namespace

void ConversationView::setWholeText(const QString& text)
{
    if (text.size() <= kParagraphChars) {
        setPlainText(text);
        return;
    }
    QString held;
    held.reserve(text.size() + text.size() / kParagraphChars + 1);
    std::vector<int> cutParagraphs;
    int paragraph = 0;
    for (QStringView rest = text;;) {
        const qsizetype lineEnd = rest.indexOf(u'\n');
        const qsizetype lineSize = lineEnd < 0 ? rest.size() : lineEnd;
        const qsizetype cut = cutAfter(rest.first(lineSize));
        if (cut >= 0) {
            held += rest.first(cut);
            held += u'\n';
            cutParagraphs.push_back(paragraph++);
            rest = rest.sliced(cut);
            continue;
        }
        if (lineEnd < 0) {
            held += rest;
            break;
        }
        held += rest.first(lineEnd + 1);
        ++paragraph;
        rest = rest.sliced(lineEnd + 1);
    }
    setPlainText(held);
    for (const int number : cutParagraphs)
        document()->findBlockByNumber(number).setUserState(kGoesOn);
}

QString ConversationView::wholeText() const
{
    return textBetween(0, document()->characterCount() - 1);
}

QMimeData* ConversationView::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

QString ConversationView::textBetween(int start, int end) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        const int breakAt = block.position() + block.length() - 1;
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end, breakAt) - block.position();
        text += QStringView(block.text()).mid(from, to - from);
        if (end > breakAt && block.userState() != kGoesOn)
            text += u'\n';
    }
    return text;
}

} // namespace xuma
