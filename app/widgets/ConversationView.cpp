#include "ConversationView.h"

#include "FileText.h"
#include "store/Payloads.h"

#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace xuma {

namespace {

// The user state of a paragraph that a cut ends: its text goes on in the next one.
constexpr int kGoesOn = 1;
// The user state of the line at the top that stands for the paragraphs dropped.
constexpr int kDroppedMark = 2;
// The user states of a line from an earlier run, and of the separator below the last of them.
constexpr int kEarlier = 3;
constexpr int kEarlierEnd = 4;
// Earlier lines beyond this many characters are not shown: the view's bound is for this run.
constexpr int kMostEarlierChars = limits::kViewChars / 4;

// How far behind limits::kParagraphChars a cut looks for a blank before it cuts where it is.
constexpr qsizetype kBlankSearch = 512;
// A view that outgrew its bound drops a little more than needed, so that this comes once for
// every 64 Ki characters or so of new lines, in steps the window takes without a pause.
constexpr int kKeptChars = limits::kViewChars - limits::kViewChars / 16;

// Where to cut a long line: behind the first run of blanks after limits::kParagraphChars, so that the
// next paragraph starts with a word; at limits::kParagraphChars when no blank comes soon after. None
// for a line that fits.
qsizetype cutAfter(QStringView line)
{
    const qsizetype searchEnd = std::min(line.size(), limits::kParagraphChars + kBlankSearch);
    for (qsizetype i = limits::kParagraphChars; i < searchEnd; ++i) {
        if (line[i - 1] == u' ' && line[i] != u' ')
            return i;
    }
    if (searchEnd == line.size())
        return -1;
    const qsizetype cut = limits::kParagraphChars;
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
    if (text.size() <= limits::kParagraphChars) {
        held.text = text;
        return held;
    }
    held.text.reserve(text.size() + text.size() / limits::kParagraphChars + 1);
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

}  // namespace

ConversationView::ConversationView(QWidget* parent) : QPlainTextEdit(parent)
{
    // Undo would keep every line ever added, however many a flood brings; the view only
    // shows the conversation, and nothing reads it back.
    document()->setUndoRedoEnabled(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == verticalScrollBar()->minimum() && earlierCount() > 0)
            emit olderWanted();
    });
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
    const QTextBlock top = runTop();
    const int runStart = top.position();
    if (text->characterCount() - runStart <= limits::kViewChars)
        return;
    const bool marked = top.userState() == kDroppedMark;
    const int from = marked ? top.next().position() : runStart;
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
    cursor.setPosition(runStart);
    cursor.insertText(fromFileText(std::string(store::kCutMark)) + u'\n');
    QTextBlock mark = text->findBlock(runStart);
    mark.setUserState(kDroppedMark);
    mark.next().setUserState(keptState);
}

QString ConversationView::wholeText() const
{
    return textBetween(runTop().position(), document()->characterCount() - 1);
}

QTextBlock ConversationView::runTop() const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.userState() == kEarlierEnd)
            return block.next();
        if (block.userState() != kEarlier)
            break;
    }
    return document()->begin();
}

int ConversationView::earlierCount() const
{
    const QTextBlock top = runTop();
    return top.blockNumber() > 0 ? top.blockNumber() - 1 : 0;
}

void ConversationView::showEarlier(const QStringList& lines)
{
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    const QTextBlock top = runTop();
    if (top.position() > 0) {
        const int runState = top.userState();
        QTextCursor cursor(document());
        cursor.setPosition(top.position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        document()->begin().setUserState(runState);
    }
    insertEarlier(lines);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void ConversationView::addOlder(const QStringList& lines)
{
    if (lines.isEmpty() || runTop().position() > kMostEarlierChars)
        return;
    QScrollBar* bar = verticalScrollBar();
    const int shown = bar->value();
    const int before = document()->blockCount();
    {
        const QSignalBlocker quiet(bar);
        insertEarlier(lines);
    }
    bar->setValue(shown + document()->blockCount() - before);
}

void ConversationView::insertEarlier(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    QTextDocument* text = document();
    const bool separated = runTop().position() > 0;
    const int topState = text->begin().userState();
    QTextCharFormat lighter;
    lighter.setForeground(earlierColour());
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    cursor.setPosition(0);
    const QTextCharFormat kept = cursor.charFormat();
    for (const QString& line : lines) {
        cursor.insertText(line, lighter);
        cursor.insertBlock(QTextBlockFormat(), kept);
    }
    if (!separated) {
        cursor.insertText(QString::fromLatin1(kEarlierSeparator), lighter);
        cursor.insertBlock(QTextBlockFormat(), kept);
    }
    cursor.endEditBlock();
    QTextBlock block = text->begin();
    for (qsizetype i = 0; i < lines.size(); ++i, block = block.next())
        block.setUserState(kEarlier);
    if (!separated) {
        block.setUserState(kEarlierEnd);
        block = block.next();
    }
    block.setUserState(separated ? kEarlier : topState);
}

// Halfway between the text and the ground: a view that sets its text colour for every state of
// the window has no disabled colour of its own to take.
QColor ConversationView::earlierColour() const
{
    const QColor text = palette().color(QPalette::Active, QPalette::Text);
    const QColor ground = palette().color(QPalette::Active, QPalette::Base);
    return QColor((text.red() + ground.red()) / 2, (text.green() + ground.green()) / 2,
                  (text.blue() + ground.blue()) / 2);
}

// The separator is a rule from its word to the view's right edge, drawn over the paragraphs
// laid out; only the ones on screen are looked at.
void ConversationView::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    const QPointF offset = contentOffset();
    const int bottom = viewport()->height();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF shape = blockBoundingGeometry(block).translated(offset);
        if (shape.top() > bottom)
            return;
        if (block.userState() != kEarlierEnd)
            continue;
        const qreal margin = document()->documentMargin();
        const qreal wordEnd =
            shape.left() + margin + fontMetrics().horizontalAdvance(QString::fromLatin1(kEarlierSeparator));
        const qreal y = std::floor(shape.center().y()) + 0.5;
        QPainter painter(viewport());
        painter.setPen(QPen(earlierColour(), 1));
        painter.drawLine(QPointF(wordEnd + fontMetrics().averageCharWidth(), y),
                         QPointF(viewport()->width() - margin, y));
        return;
    }
}

void ConversationView::showEarlierLine(int index)
{
    const QTextBlock block = document()->findBlockByNumber(index);
    if (!block.isValid() || index >= earlierCount())
        return;
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    centerCursor();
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

}  // namespace xuma
