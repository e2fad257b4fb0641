// Draws xuma's icon: a speech bubble over a shared folder, in the duel pictures' colours. Writes
// the Windows icon that xuma.exe carries (PNG images in an .ico, 16 to 256 pixels) and the
// picture the Linux menu entry shows.
//
//   xuma-draw-icon <folder>      e.g. xuma-draw-icon assets   (writes xuma.ico and xuma.png)
//
// Each size is drawn on its own, not scaled down from the largest, so the small ones stay sharp.
#include "DrawTool.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <stdexcept>
#include <vector>

namespace {

using namespace xuma::draw;

// On a 256-unit square, scaled to the size asked for.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 256.0, size / 256.0);
    // Thin lines vanish at 16 pixels: outlines grow as the icon shrinks.
    const double outline = size <= 32 ? 256.0 / size * 1.2 : 6;

    // The folder: back with its tab, then the front.
    QPainterPath back;
    back.moveTo(16, 72);
    back.lineTo(16, 48);
    back.quadTo(16, 36, 28, 36);
    back.lineTo(92, 36);
    back.lineTo(112, 56);
    back.lineTo(228, 56);
    back.quadTo(240, 56, 240, 68);
    back.lineTo(240, 220);
    back.lineTo(16, 220);
    back.closeSubpath();
    p.setPen(QPen(Navy, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Olive);
    p.drawPath(back);
    p.setBrush(Yellow);
    p.drawRoundedRect(QRectF(16, 96, 224, 124), 10, 10);

    // The bubble over it, with its tail and three dots of text.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(72, 8, 176, 112), 36, 36);
    QPainterPath tail;
    tail.moveTo(108, 104);
    tail.lineTo(84, 150);
    tail.lineTo(146, 112);
    tail.closeSubpath();
    p.setBrush(Teal);
    p.drawPath(bubble.united(tail));
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(118 + i * 42, 64), 15, 15);
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode PNG");
    return bytes;
}

void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, quint32 v)
{
    put16(out, int(v & 0xFFFF));
    put16(out, int(v >> 16));
}

// An .ico of PNG images (read by Windows since Vista, by windres and by wine): a header, one
// entry per image, then the images.
QByteArray icoFile(const std::vector<int>& sizes)
{
    std::vector<QByteArray> images;
    for (int size : sizes)
        images.push_back(png(drawIcon(size)));
    QByteArray out;
    put16(out, 0);
    put16(out, 1);  // an icon, not a cursor
    put16(out, int(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        out.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));  // 0 is 256
        out.append(char(0)).append(char(0));  // no palette, reserved
        put16(out, 1);                        // planes
        put16(out, 32);                       // bits a pixel
        put32(out, quint32(images[i].size()));
        put32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    return out;
}

void write(const QDir& folder, const char* name, const QByteArray& bytes)
{
    QFile file(folder.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error(std::string("cannot write ") + name);
}

} // namespace

int main(int argc, char** argv)
{
    return xuma::draw::writeInto(argc, argv, [](const QDir& folder) {
        write(folder, "xuma.ico", icoFile({16, 24, 32, 48, 64, 256}));
        write(folder, "xuma.png", png(drawIcon(256)));
    });
}
