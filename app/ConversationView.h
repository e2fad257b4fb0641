#pragma once
// The conversation view: an editable plain text field whose text is often one very long line, a
// whole transcript. The text widget lays out a paragraph whole, every time it is shown, and
// shapes and wraps a transcript of 100,000 entries for seconds. So a line longer than
// kParagraphChars is held as several paragraphs, cut behind a run of blanks where the line may
// wrap anyway, each cut marked as no break of the text: only the paragraphs on screen are laid
// out, the line may end a little early at a cut, and reading or copying the text gives it back
// unbroken.
#include <QPlainTextEdit>

namespace xuma {

class ConversationView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr qsizetype kParagraphChars = 64 * 1024;

    using QPlainTextEdit::QPlainTextEdit;

    // Replaces the whole text, as setPlainText does.
    void setWholeText(const QString& text);
    // The text as set, added to and edited, without the cuts.
    QString wholeText() const;

protected:
    // What a copy or a drag takes: the selected text, without the cuts.
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The text between two positions of the held paragraphs, without the cuts.
    QString textBetween(int start, int end) const;
};

} // namespace xuma
