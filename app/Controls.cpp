#include "Controls.h"

#include "FileText.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QWidget>

#include <algorithm>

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
    for (QChar& c : input) {
        const QChar upper = c.toUpper();
        if (upper != c && inFileCodePage(upper))
            c = upper;
    }
    return Acceptable;
}

void showAndRaise(QWidget* window, Keyboard keyboard)
{
    const bool programHasKeyboard = QApplication::activeWindow() != nullptr;
    // Shown by the program, not by the user: the window system is not to hand it the keyboard.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    if (window->isMinimized()) {
        // Shown afresh rather than only restored, so that the window system is told the above.
        window->hide();
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    if (!programHasKeyboard)
        QApplication::alert(window);
    else if (keyboard == Keyboard::Take)
        window->activateWindow();
}

void place(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

namespace {
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};
} // namespace

void setItemHeight(QListWidget* list, int pixels)
{
    list->setItemDelegate(new FixedHeightDelegate(pixels, list));
}

void autoSize(QLabel* label)
{
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

QFont windowFont(int pixelSize)
{
    // Arial's metrics come closest to the small sans-serif the window is drawn with.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans")});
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
