#pragma once
// The number field with up and down buttons beside the HIDE button.
#include <QAbstractSpinBox>

namespace xuma {

// Text read as a whole number: leading blanks, an optional sign, decimal digits and nothing
// after them, within the signed 32-bit range. Any other text, the empty one too, gives 0.
int wholeNumberOrZero(const QString& text);

// Holds any text: typing is kept to what a number is written with (digits, "+", "-" and the
// decimal separator; other printable keys are refused with a beep), but pasting brings in
// anything. Its value is the text as a whole number. The buttons and the arrow keys step it
// by 1, without limits.
class SpinField : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinField(QWidget* parent);

    int value() const { return wholeNumberOrZero(text()); }
    void setValue(int value);
    void setText(const QString& text);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool typeable(QChar c) const;
};

}  // namespace xuma
