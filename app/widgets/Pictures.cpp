#include "Pictures.h"

#include "Controls.h"

#include <QColor>
#include <QLabel>
#include <QPainter>

// The resource lives in this static library; registering it here, where it is used,
// keeps the linker from dropping it from the program.
static void registerPictures()
{
    Q_INIT_RESOURCE(pictures);
}

namespace xuma {

QString pictureResource(Picture which)
{
    switch (which) {
    case Picture::OutsideView:
        return QStringLiteral(":/pictures/outside-view.bmp");
    case Picture::InsideView:
        return QStringLiteral(":/pictures/inside-view.bmp");
    case Picture::SniperMarker:
        return QStringLiteral(":/pictures/sniper-marker.bmp");
    case Picture::ScopeBackground:
        return QStringLiteral(":/pictures/scope-background.bmp");
    case Picture::Aiming:
        return QStringLiteral(":/pictures/scope-aiming.bmp");
    case Picture::ScopeView:
        return QStringLiteral(":/pictures/scope-view.bmp");
    case Picture::Opponent:
        return QStringLiteral(":/pictures/opponent.bmp");
    case Picture::OpponentHit:
        return QStringLiteral(":/pictures/opponent-hit.bmp");
    case Picture::OwnHit:
        return QStringLiteral(":/pictures/own-hit.bmp");
    }
    return {};
}

QImage pictureImage(Picture which)
{
    static const bool registered = (registerPictures(), true);
    (void)registered;
    QImage image(pictureResource(which));
    if (which != Picture::SniperMarker)
        return image;
    // The marker is drawn black on white; the white must let the inside view show through.
    QImage marker = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb white = QColor(Qt::white).rgb();
    for (int y = 0; y < marker.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(marker.scanLine(y));
        for (int x = 0; x < marker.width(); ++x) {
            if (line[x] == white)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return marker;
}

QPixmap picture(Picture which)
{
    return QPixmap::fromImage(pictureImage(which));
}

namespace {
// Input off greys what a label shows; a picture stays as it is.
class PictureLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, pixmap());
    }
};
}  // namespace

QLabel* addPicture(QWidget* parent, const char* name, Picture which, int left, int top)
{
    const QPixmap pixmap = picture(which);
    auto* label = named(new PictureLabel(parent), name);
    label->setPixmap(pixmap);
    place(label, left, top, pixmap.width(), pixmap.height());
    return label;
}

}  // namespace xuma
