#include "ConversationView.h"

#include "FileText.h"
#include "store/Payloads.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace xuma {

namespace {

// The user state of a paragraph that a cut ends: its text goes on in the next one.
constexpr int kGoesOn = 1;
// The user state of the line at the top that stands for the paragraphs dropped.
constexpr int kDroppedMark = 2;

// How far behind kParagraphChars a cut looks for a blank before it cuts where it is.
constexpr qsizetype kBlankSearch = 512;
// A view that outgrew its bound drops a little more than needed, so that this comes once for
// every 64 Ki characters or so of new lines, in steps the window takes without a pause.
constexpr int kKeptChars = ConversationView::kMostChars - ConversationView::kMostChars / 16;

// Where to cut a long line: behind the first run of blanks after kParagraphChars, so that the
// next paragraph starts with a word; at kParagraphChars when no blank comes soon after. None
// for a line that fits.
qsizetype cutAfter(QStringView line)
{
    const qsizetype searchEnd = std::min(line.size(), ConversationView::kParagraphChars + kBlankSearch);
    for (qsizetype i = ConversationView::kParagraphChars; i < searchEnd; ++i) {
        if (line[i - 1] == u' ' && line[i] != u' ')
            return i;
    }
    if (searchEnd == line.size())
        return -1;
    const qsizetype cut = ConversationView::kParagraphChars;
    return line[cut - 1].isHighSurrogate() ? cut + 1 : cut;
}

// A text as the view holds it: its long lines cut into paragraphs.
struct Held {
    QString text;
    std::vector<int> cutParagraphs;  // numbered from the text's first paragraph
};

Held hold(const QString& text)
{
    Held held;
    if (text.size() <= ConversationView::kParagraphChars) {
        held.text = text;
        return held;
    }
    held.text.reserve(text.size() + text.size() / ConversationView::kParagraphChars + 1);
    int paragraph = 0;
    for (QStringView rest = text;;) {
        const qsizetype lineEnd = rest.indexOf(u'\n');
        QStringView line = rest.first(lineEnd < 0 ? rest.size() : lineEnd);
        for (qsizetype cut = cutAfter(line); cut >= 0; cut = cutAfter(line)) {
            held.text += line.first(cut);
            held.text += u'\n';
            held.cutParagraphs.push_back(paragraph++);
            line = line.sliced(cut);
        }
        held.text += line;
        if (lineEnd < 0)
            break;
        held.text += u'\n';
        ++paragraph;
        rest = rest.sliced(lineEnd + 1);
    }
    return held;
}

} // namespace

ConversationView::ConversationView(QWidget* parent) : QPlainTextEdit(parent)
{
    // Undo would keep every line ever added, however many a flood brings; the view only
    // shows the conversation, and nothing reads it back.
    document()->setUndoRedoEnabled(false);
}

void ConversationView::setWholeText(const QString& text)
{
    const Held held = hold(text);
    setPlainText(held.text);
    markCuts(0, held.cutParagraphs);
    keepWithinBound();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ConversationView::addLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int shown = bar->value();
    const bool atEnd = shown == bar->maximum();
    QTextDocument* text = document();
    const bool lastLineEmpty = text->lastBlock().text().isEmpty();
    const Held held = hold(lines.join(u'\n'));
    QTextCursor cursor(text);
    // One change of the document, not one for every paragraph: its layout and the view's
    // scroll bar follow once.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (!lastLineEmpty)
        cursor.insertBlock();
    const int first = text->blockCount() - 1;
    cursor.insertText(held.text);
    markCuts(first, held.cutParagraphs);
    keepWithinBound();
    cursor.endEditBlock();
    // The text cursor may have moved along with the text, and the view with it.
    bar->setValue(atEnd ? bar->maximum() : shown);
}

void ConversationView::markCuts(int first, const std::vector<int>& cutParagraphs)
{
    for (const int number : cutParagraphs)
        document()->findBlockByNumber(first + number).setUserState(kGoesOn);
}

void ConversationView::keepWithinBound()
{
    QTextDocument* text = document();
    if (text->characterCount() <= kMostChars)
        return;
    const QTextBlock top = text->begin();
    const bool marked = top.userState() == kDroppedMark;
    const int from = marked ? top.next().position() : 0;
    // Whole paragraphs go, up to the one that holds the first character kept.
    const QTextBlock firstKept = text->findBlock(text->characterCount() - kKeptChars);
    if (firstKept.position() <= from)
        return;
    const int keptState = firstKept.userState();
    QTextCursor cursor(text);
    cursor.setPosition(from);
    cursor.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (marked)
        return;
    cursor.setPosition(0);
    cursor.insertText(fromFileText(std::string(store::kCutMark)) + u'\n');
    text->begin().setUserState(kDroppedMark);
    text->begin().next().setUserState(keptState);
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
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() <= end; block = block.next()) {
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
