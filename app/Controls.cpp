#include "Controls.h"

#include "FileText.h"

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

// With every item as high as the others, the list places any number of them without measuring
// each one at every change: a flood of new conversations costs no layout of the whole list.
void setItemHeight(QListWidget* list, int pixels)
{
    list->setItemDelegate(new FixedHeightDelegate(pixels, list));
    list->setUniformItemSizes(true);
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
