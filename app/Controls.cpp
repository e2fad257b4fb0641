#include "Controls.h"

#include <QWidget>

namespace xuma {

Panel::Panel(QWidget* parent, const QColor& colour) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

QValidator::State UpperCaseValidator::validate(QString& input, int& /*pos*/) const
{
    input = input.toUpper();
    input.replace(QLatin1Char('\r'), QLatin1Char(' '));
    input.replace(QLatin1Char('\n'), QLatin1Char(' '));
    input.remove(QChar(u'\0'));
    return Acceptable;
}

void place(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

QFont windowFont(int pixelSize)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

void setControlFont(QWidget* control, int pixelSize, const QColor& colour)
{
    control->setFont(windowFont(pixelSize));
    if (colour.isValid()) {
        QPalette p = control->palette();
        p.setColor(QPalette::WindowText, colour);
        p.setColor(QPalette::Text, colour);
        control->setPalette(p);
    }
}

} // namespace xuma
