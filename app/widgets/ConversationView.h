#pragma once
// The conversation view: an editable plain text field whose text is often one very long line, a
// whole transcript. The text widget lays out a paragraph whole, every time it is shown, and
// shapes and wraps a long one for seconds. So a line longer than limits::kParagraphChars is held as
// several paragraphs, cut behind a run of blanks where the line may wrap anyway (or anywhere in
// a line that has no blank for long), each cut marked as no break of the text: only the
// paragraphs on screen are laid out, the line may end a little early at a cut, and reading or
// copying the text gives it back unbroken. The same goes for a long line added at the end.
//
// The view keeps at most limits::kViewChars: under a flood of lines its oldest paragraphs go, and a line
// of its own with the cut mark stands at the top instead.
#include "Limits.h"

#include <QPlainTextEdit>
#include <QTextBlock>

#include <vector>

namespace xuma {

class ConversationView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ConversationView(QWidget* parent = nullptr);

    // Replaces the whole text, as setPlainText does, and shows its end.
    void setWholeText(const QString& text);
    // Adds each line on a line of its own at the end, whether or not the text ends in a line
    // break. A reader at the end sees them come; one who scrolled up stays where they are.
    void addLines(const QStringList& lines);
    // The text as set, added to and edited, without the cuts and without the earlier lines.
    QString wholeText() const;

    // Lines of the conversation from earlier runs stand above the lines of this run, in a lighter
    // colour, and a separator line, kEarlierSeparator and a rule, stands between them. They are no part of
    // the text set or added (wholeText). Each replaces the earlier lines shown, oldest first;
    // none takes them away.
    static constexpr const char* kEarlierSeparator = "earlier";
    void showEarlier(const QStringList& lines);
    // Older lines still, above the ones shown; the view stays on the lines it showed.
    void addOlder(const QStringList& lines);
    int earlierCount() const;
    // Brings the earlier line (counted from the oldest shown) into view and selects it.
    void showEarlierLine(int index);

signals:
    // The reader scrolled to the top while earlier lines are shown: older ones may follow.
    void olderWanted();

protected:
    // What a copy or a drag takes: the selected text, without the cuts.
    QMimeData* createMimeDataFromSelection() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Marks the paragraphs, counted from `first`, that a cut ends.
    void markCuts(int first, const std::vector<int>& cutParagraphs);
    // Drops the oldest paragraphs once the text is longer than limits::kViewChars.
    void keepWithinBound();
    // The text between two positions of the held paragraphs, without the cuts.
    QString textBetween(int start, int end) const;
    // The first paragraph of this run's text, below any earlier lines.
    QTextBlock runTop() const;
    // The colour of the earlier lines and of the separator's rule.
    QColor earlierColour() const;
    // Inserts the lines at the top, lighter, as earlier lines: the separator below them when
    // there was none.
    void insertEarlier(const QStringList& lines);
};

}  // namespace xuma
