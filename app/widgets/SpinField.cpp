/*
 * A number field whose only state is its text: value() parses it afresh on each call and setValue
 * writes digits back. A step therefore goes from text to number to text, and starts from 0 where
 * the text is no number. Typing is filtered in keyPressEvent, since validate accepts everything.
 */
#include "SpinField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <cstdint>
#include <limits>

namespace xuma {

int wholeNumberOrZero(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    if (i == text.size())
        return 0;
    // The negative side reaches one further, 2147483648 against 2147483647. Widening comes before
    // the minus, as the smallest int has no positive int counterpart.
    const std::int64_t limit =
        negative ? -std::int64_t(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        magnitude = magnitude * 10 + (c - u'0');
        // Checked after each digit, so that even an endless row of digits cannot overflow the 64
        // bits.
        if (magnitude > limit)
            return 0;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

SpinField::SpinField(QWidget* parent) : QAbstractSpinBox(parent) {}

void SpinField::setValue(int value)
{
    setText(QString::number(value));
}

void SpinField::setText(const QString& text)
{
    lineEdit()->setText(text);
}

// Steps wrap round at the ends of the 32-bit range, as the number it holds does.
void SpinField::stepBy(int steps)
{
    // Unsigned addition wraps by definition, where signed overflow would be undefined: 2147483647
    // stepped by 1 gives -2147483648.
    const auto stepped = static_cast<std::uint32_t>(value()) + static_cast<std::uint32_t>(steps);
    setValue(static_cast<int>(stepped));
    selectAll();
}

QValidator::State SpinField::validate(QString& /*input*/, int& /*pos*/) const
{
    return QValidator::Acceptable;
}

bool SpinField::typeable(QChar c) const
{
    // The decimal separator may be typed although the value is then 0.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           locale().decimalPoint() == QString(c);
}

void SpinField::keyPressEvent(QKeyEvent* event)
{
    // Only the arrows step; the page keys, which would step by ten, do nothing here.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    // Keys without printable text, such as the arrows and Backspace, and shortcuts with Ctrl, Alt
    // or Meta pass on to the base class.
    const QString typed = event->text();
    const bool printable = typed.size() == 1 && typed[0].isPrint();
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        !typeable(typed[0])) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

}  // namespace xuma
