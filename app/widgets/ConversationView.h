#pragma once
// The conversation view: an editable plain text field whose text is often one very long line, a
// whole transcript. The text widget lays out a paragraph whole, every time it is shown, and
// shapes and wraps a long one for seconds. So a line longer than kParagraphChars is held as
// several paragraphs, cut behind a run of blanks where the line may wrap anyway (or anywhere in
// a line that has no blank for long), each cut marked as no break of the text: only the
// paragraphs on screen are laid out, the line may end a little early at a cut, and reading or
// copying the text gives it back unbroken. The same goes for a long line added at the end.
//
// The view keeps at most kMostChars: under a flood of lines its oldest paragraphs go, and a line
// of its own with the cut mark stands at the top instead.
#include <QPlainTextEdit>

#include <vector>

namespace xuma {

class ConversationView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr qsizetype kParagraphChars = 2 * 1024;
    static constexpr int kMostChars = 1 << 20;

    explicit ConversationView(QWidget* parent = nullptr);

    // Replaces the whole text, as setPlainText does, and shows its end.
    void setWholeText(const QString& text);
    // Adds each line on a line of its own at the end, whether or not the text ends in a line
    // break. A reader at the end sees them come; one who scrolled up stays where they are.
    void addLines(const QStringList& lines);
    // The text as set, added to and edited, without the cuts.
    QString wholeText() const;

protected:
    // What a copy or a drag takes: the selected text, without the cuts.
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Marks the paragraphs, counted from `first`, that a cut ends.
    void markCuts(int first, const std::vector<int>& cutParagraphs);
    // Drops the oldest paragraphs once the text is longer than kMostChars.
    void keepWithinBound();
    // The text between two positions of the held paragraphs, without the cuts.
    QString textBetween(int start, int end) const;
};

} // namespace xuma
