// Draws the duel's nine pictures and writes them as 16-colour bitmaps (BMP, 4 bits a
// pixel; the two-colour marker 1 bit a pixel).
//
//   xuma-draw-pictures <folder>      e.g. xuma-draw-pictures assets/pictures
//
// Every picture is drawn with QPainter primitives, antialiasing off, in the
// sixteen standard colours only; the writer refuses a pixel of any other
// colour, so a redraw can never slip a blended shade into the palette files.
#include "DrawTool.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <iterator>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace xuma {
namespace {

using namespace draw;

// A painter with the settings every picture shares: hard pixels, no blending.
class Canvas {
public:
    Canvas(int width, int height, QColor ground) : image_(width, height, QImage::Format_RGB32)
    {
        image_.fill(ground);
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing, false);
    }
    QPainter& p() { return painter_; }
    QImage finish()
    {
        painter_.end();
        return image_;
    }

    void box(int x0, int y0, int x1, int y1, QColor c)  // inclusive corners
    {
        painter_.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), c);
    }
    void line(int x0, int y0, int x1, int y1, QColor c, int width = 1)
    {
        painter_.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter_.drawLine(x0, y0, x1, y1);
    }
    void lines(std::initializer_list<QPoint> points, QColor c, int width = 1)
    {
        painter_.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter_.drawPolyline(QPolygon(QList<QPoint>(points)));
    }
    void blob(int cx, int cy, int rx, int ry, QColor c)
    {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(c);
        painter_.drawEllipse(QPoint(cx, cy), rx, ry);
    }
    void shape(std::initializer_list<QPoint> points, QColor c)
    {
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(c);
        painter_.drawPolygon(QPolygon(QList<QPoint>(points)));
    }
    void ring(int cx, int cy, int r, QColor c, int width = 1)
    {
        painter_.setPen(QPen(c, width));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawEllipse(QPoint(cx, cy), r, r);
    }

private:
    QImage image_;
    QPainter painter_;
};

// A glass pane: cyan with a pair of white diagonal glints, as every window here has.
void glass(Canvas& c, int x0, int y0, int x1, int y1)
{
    c.box(x0, y0, x1, y1, Aqua);
    const int w = x1 - x0;
    const int h = y1 - y0;
    c.line(x0 + w / 5, y0 + h * 3 / 5, x0 + w * 3 / 5, y0 + h / 6, White, 2);
    c.line(x0 + w * 2 / 5, y0 + h * 4 / 5, x0 + w * 4 / 5, y0 + h * 2 / 5, White, 2);
}

void cloud(Canvas& c, int x, int y)
{
    c.blob(x, y, 22, 11, White);
    c.blob(x + 20, y - 7, 18, 12, White);
    c.blob(x + 38, y + 2, 20, 10, White);
}

// One window of the outside view: coloured outer frame, light-grey inner frame, glass.
void outsideWindow(Canvas& c, int x0, int y0, QColor frame)
{
    const int x1 = x0 + 56, y1 = y0 + 54;
    c.box(x0, y0, x1, y1, frame);
    c.box(x0 + 5, y0 + 5, x1 - 5, y1 - 5, Silver);
    glass(c, x0 + 8, y0 + 8, x1 - 8, y1 - 8);
    c.line(x0 + 28, y0 + 8, x0 + 28, y1 - 8, Silver, 2);  // the casement's middle bar
}

// Letters for the roof sign, as strokes on a grid scaled up by half.
void scribble(Canvas& c, int x, int y, QColor colour, int width)
{
    const auto at = [&](int gx, int gy) { return QPoint(x + gx * 3 / 2, y + gy * 5 / 4); };
    // X
    c.lines({at(0, 0), at(10, 16)}, colour, width);
    c.lines({at(10, 0), at(0, 16)}, colour, width);
    // U
    c.lines({at(18, 0), at(18, 13), at(21, 16), at(26, 16), at(29, 13), at(29, 0)}, colour, width);
    // M
    c.lines({at(37, 16), at(37, 0), at(43, 9), at(49, 0), at(49, 16)}, colour, width);
    // A
    c.lines({at(56, 16), at(62, 0), at(68, 16)}, colour, width);
    c.lines({at(58, 10), at(66, 10)}, colour, width);
    // a flourish underneath, like a quick hand
    c.lines({at(-6, 19), at(20, 17), at(44, 20), at(74, 17)}, colour, width - 1);
}

QImage outsideView()
{
    Canvas c(614, 495, Aqua);
    cloud(c, 10, 120);
    cloud(c, -14, 300);
    cloud(c, 522, 60);
    cloud(c, 540, 230);
    cloud(c, 520, 400);

    // The facade, then its grey bones: roof slab, pillars, ledges, base, rods.
    c.box(30, 66, 495, 470, Yellow);
    c.box(22, 60, 503, 74, Grey);                 // flat roof slab
    c.box(22, 74, 503, 76, Black);                // its shadow line
    c.box(30, 76, 50, 190, Grey);                 // pillars, top floor
    c.box(475, 76, 495, 190, Grey);
    c.box(30, 190, 60, 470, Grey);                // wider on the lower floors
    c.box(465, 190, 495, 470, Grey);
    c.box(30, 182, 495, 192, Grey);               // ledge under the top floor
    c.box(30, 318, 495, 328, Grey);               // ledge under the middle floor
    c.box(16, 466, 509, 494, Grey);               // base
    c.box(16, 466, 509, 467, Black);
    for (int x : {188, 192, 338, 342})            // thin rods between the columns
        c.box(x, 76, x, 466, Grey);
    for (int y : {182, 318})
        c.box(30, y + 10, 495, y + 10, Black);    // ledge shadow

    const QColor frames[9] = {Teal, Navy, Blue, Aqua, Green, Purple, Red, Fuchsia, Olive};
    const int lefts[3][3] = {{81, 239, 386}, {74, 232, 379}, {72, 230, 377}};
    const int tops[3] = {85, 225, 353};
    for (int floor = 0; floor < 3; ++floor) {
        for (int col = 0; col < 3; ++col)
            outsideWindow(c, lefts[floor][col], tops[floor], frames[floor * 3 + col]);
    }

    // The roof sign: a red board with rounded ends and hand-painted letters.
    c.p().setPen(QPen(Maroon, 2));
    c.p().setBrush(Red);
    c.p().drawRoundedRect(QRect(QPoint(159, 33), QPoint(366, 65)), 16, 16);
    scribble(c, 212, 38, White, 4);
    scribble(c, 211, 37, Blue, 2);
    return c.finish();
}

// One window of the inside view: dark-red frame, glass with a few white strokes.
void insideWindow(Canvas& c, int x0, int y0)
{
    c.box(x0, y0, x0 + 43, y0 + 41, Maroon);
    glass(c, x0 + 3, y0 + 3, x0 + 40, y0 + 38);
    c.box(x0 - 3, y0 + 42, x0 + 46, y0 + 44, Grey);  // sill
}

// A lamp hanging from the ceiling, so the rooms read as rooms.
void lamp(Canvas& c, int x, int ceiling)
{
    c.box(x, ceiling, x, ceiling + 12, Black);
    c.shape({QPoint(x - 9, ceiling + 22), QPoint(x - 4, ceiling + 12), QPoint(x + 4, ceiling + 12),
             QPoint(x + 9, ceiling + 22)},
            Grey);
    c.blob(x, ceiling + 23, 3, 2, Yellow);
}

// A floor slab seen in cut: white, outlined in black above and grey below.
void slab(Canvas& c, int y0, int y1)
{
    c.box(30, y0, 583, y1, White);
    c.box(30, y0, 583, y0, Black);
    c.box(30, y1, 583, y1, Black);
    c.box(30, y1 - 2, 583, y1 - 1, Grey);
    for (int x = 60; x < 583; x += 48)  // joints between the slab's panels
        c.box(x, y0 + 1, x, y1 - 3, Grey);
}

QImage insideView()
{
    Canvas c(614, 495, Silver);
    c.box(0, 0, 29, 494, Grey);                   // side walls
    c.box(584, 0, 613, 494, Grey);
    c.box(29, 0, 29, 494, Black);
    c.box(584, 0, 584, 494, Black);
    slab(c, 0, 10);
    slab(c, 136, 154);
    slab(c, 282, 300);
    slab(c, 426, 444);
    c.box(30, 445, 583, 494, Grey);               // the ground under the building

    // Skirting boards where each room meets its floor.
    for (int y : {131, 277, 421})
        c.box(30, y, 583, y + 4, Grey);

    for (int ceiling : {11, 155, 301}) {
        for (int x : {182, 410})
            lamp(c, x, ceiling);
    }
    const int lefts[3][3] = {{49, 271, 498}, {51, 273, 500}, {51, 273, 500}};
    const int tops[3] = {43, 192, 336};
    for (int floor = 0; floor < 3; ++floor) {
        for (int col = 0; col < 3; ++col)
            insideWindow(c, lefts[floor][col], tops[floor]);
    }
    return c.finish();
}

// The marker over the position buttons: a line figure, rifle raised to the upper left.
QImage sniperMarker()
{
    Canvas c(53, 64, White);
    c.blob(33, 10, 5, 5, Black);                  // head
    c.p().setBrush(Black);
    c.p().drawChord(QRect(26, 1, 15, 12), 0, 180 * 16);  // helmet
    c.box(25, 7, 42, 8, Black);
    c.line(33, 15, 31, 40, Black, 3);             // body
    c.lines({QPoint(31, 40), QPoint(26, 51), QPoint(23, 62)}, Black, 3);  // front leg
    c.lines({QPoint(31, 40), QPoint(36, 51), QPoint(38, 62)}, Black, 3);  // back leg
    c.box(18, 61, 27, 63, Black);                 // boots
    c.box(35, 61, 43, 63, Black);
    c.line(2, 3, 38, 25, Black, 3);               // rifle, butt at the shoulder
    c.line(14, 6, 22, 11, Black, 2);              // its sight
    c.lines({QPoint(32, 19), QPoint(24, 21), QPoint(16, 13)}, Black, 2);  // front arm
    c.lines({QPoint(33, 21), QPoint(35, 26), QPoint(32, 25)}, Black, 2);  // trigger arm
    return c.finish();
}

// The background of the scope window: a wall, a big window, the sniper crouching.
// Where the scope window lays the aiming and the own-hit pictures over the background.
const QPoint AimingPlace(63 + 2, 96 + 4);
const QPoint OwnHitPlace(47 + 2, 40 + 4);

// The wall and the big window of the scope window's background. The aiming and own-hit
// pictures lie over parts of it, so they paint the same scene shifted to their place.
void windowScene(Canvas& c, QPoint place)
{
    c.p().translate(-place);
    c.box(11, 0, 182, 145, Maroon);
    c.box(16, 5, 177, 140, Aqua);
    // Far-off buildings, faint outlines seen through the glass.
    c.p().setPen(QPen(Yellow, 1));
    c.p().setBrush(Qt::NoBrush);
    c.p().drawRect(24, 78, 26, 62);
    c.p().drawRect(56, 96, 20, 44);
    c.p().drawRect(120, 70, 22, 70);
    c.p().setPen(QPen(White, 1));
    c.p().drawRect(82, 88, 30, 52);
    c.p().drawRect(148, 100, 22, 40);
    for (int y = 80; y < 136; y += 10) {
        c.box(28, y, 30, y + 3, Yellow);
        c.box(125, y, 127, y + 3, Yellow);
    }
    c.line(30, 60, 80, 10, White, 2);
    c.line(46, 64, 96, 14, White, 2);
    c.line(130, 50, 170, 10, White, 2);
    c.box(8, 141, 185, 145, Maroon);              // sill
    c.box(8, 146, 185, 147, Grey);
    c.p().resetTransform();
}

QImage scopeBackground()
{
    Canvas c(200, 200, Silver);
    windowScene(c, QPoint(0, 0));

    // The sniper, crouched on one knee and facing left, below the window.
    c.blob(106, 194, 36, 3, Black);               // shadow
    c.shape({QPoint(112, 183), QPoint(120, 193), QPoint(136, 193), QPoint(136, 187), QPoint(122, 186),
             QPoint(118, 179)},
            Grey);                                // back leg, knee on the floor
    c.box(134, 186, 141, 193, Black);             // its boot
    c.shape({QPoint(104, 178), QPoint(84, 176), QPoint(82, 193), QPoint(90, 193), QPoint(91, 184),
             QPoint(106, 186)},
            Grey);                                // front leg, foot flat
    c.box(76, 189, 90, 193, Black);               // its boot
    c.shape({QPoint(100, 166), QPoint(114, 164), QPoint(120, 184), QPoint(102, 186)}, Grey);  // body
    c.line(112, 178, 74, 146, Green, 4);          // rifle, held up to the left
    c.line(98, 164, 90, 158, Green, 3);           // its sight
    c.line(110, 170, 96, 168, Grey, 5);           // arm along the rifle
    c.blob(93, 165, 3, 3, Yellow);                // hands
    c.blob(108, 174, 3, 3, Yellow);
    c.blob(101, 158, 6, 7, Yellow);               // face, looking left
    c.p().setBrush(Black);
    c.p().setPen(Qt::NoPen);
    c.p().drawChord(QRect(95, 147, 20, 17), 0, 180 * 16);  // helmet
    c.box(94, 155, 116, 156, Black);
    c.box(108, 155, 114, 163, Black);             // its neck guard
    return c.finish();
}

// The sniper risen at the window, seen from behind, aiming up to the left.
QImage aiming()
{
    Canvas c(83, 100, Silver);
    windowScene(c, AimingPlace);

    c.line(4, 6, 40, 34, Green, 4);               // rifle raised to the upper left
    c.shape({QPoint(30, 30), QPoint(54, 30), QPoint(58, 70), QPoint(26, 70)}, Grey);  // back
    c.box(28, 70, 40, 90, Grey);                  // legs
    c.box(44, 70, 56, 90, Grey);
    c.box(26, 90, 40, 99, Black);                 // boots
    c.box(44, 90, 58, 99, Black);
    c.blob(42, 20, 10, 11, Black);                // helmet, from behind
    c.box(31, 24, 53, 27, Black);
    c.line(34, 34, 20, 16, Grey, 5);              // arms up to the rifle
    c.line(52, 34, 32, 28, Grey, 5);
    c.blob(18, 14, 3, 3, Yellow);                 // hands
    c.blob(30, 26, 3, 3, Yellow);
    return c.finish();
}

// The view through the rifle scope, drawn in the scope's own coordinates so the
// opponent pictures, which lie over it, can reuse the same crosshair and circle.
const QPoint ScopeCentre(100, 100);
const int ScopeRadius = 99;
const int ScopeSill = 172;  // top of the sill strip seen through the scope

void crosshair(Canvas& c, QPoint centre, int gap)
{
    c.line(centre.x() - 110, centre.y(), centre.x() - gap, centre.y(), Black, 1);
    c.line(centre.x() + gap, centre.y(), centre.x() + 110, centre.y(), Black, 1);
    c.line(centre.x(), centre.y() - 110, centre.x(), centre.y() - gap, Black, 1);
    c.line(centre.x(), centre.y() + gap, centre.x(), centre.y() + 110, Black, 1);
    c.box(centre.x() - 110, centre.y() - 1, centre.x() - 60, centre.y() + 1, Black);  // thick ends
    c.box(centre.x() + 60, centre.y() - 1, centre.x() + 110, centre.y() + 1, Black);
    c.box(centre.x() - 1, centre.y() + 60, centre.x() + 1, centre.y() + 110, Black);
    c.box(centre.x() - 1, centre.y() - 110, centre.x() + 1, centre.y() - 60, Black);
    c.blob(centre.x(), centre.y(), 2, 2, Red);
}

// Blacks out everything outside the scope circle centred at `centre`.
void scopeEdge(Canvas& c, QPoint centre)
{
    QPainterPath outside;
    outside.addRect(-300, -300, 900, 900);
    QPainterPath circle;
    circle.addEllipse(QPointF(centre), ScopeRadius + 0.5, ScopeRadius + 0.5);
    c.p().setPen(Qt::NoPen);
    c.p().setBrush(Black);
    c.p().drawPath(outside.subtracted(circle));
}

QImage scopeView()
{
    Canvas c(200, 200, Aqua);
    // Scribbled reflections on the glass.
    c.lines({QPoint(60, 70), QPoint(90, 40), QPoint(84, 60), QPoint(112, 34)}, White, 2);
    c.lines({QPoint(104, 150), QPoint(130, 122), QPoint(124, 140), QPoint(146, 118)}, White, 2);
    c.line(66, 120, 84, 102, White, 1);
    // White curtain folds at the left.
    c.box(0, 0, 42, 200, White);
    for (int x : {10, 20, 31})
        c.lines({QPoint(x, 0), QPoint(x + 3, 60), QPoint(x - 2, 120), QPoint(x + 2, 200)}, Silver, 2);
    c.lines({QPoint(42, 0), QPoint(46, 80), QPoint(40, 200)}, Silver, 2);
    // Brown and dark-red curtain at the right.
    c.box(160, 0, 200, 200, Olive);
    for (int x : {166, 178, 190})
        c.box(x, 0, x + 4, 200, Maroon);
    // A potted plant on the shelf at the top.
    c.blob(86, 18, 12, 8, Green);
    c.blob(106, 14, 12, 9, Green);
    c.blob(96, 6, 9, 7, Lime);
    c.shape({QPoint(84, 24), QPoint(110, 24), QPoint(106, 44), QPoint(88, 44)}, Yellow);
    for (int y : {29, 35, 41})
        c.box(86, y, 108, y + 1, Maroon);
    // The sill at the bottom.
    c.box(0, ScopeSill, 200, 200, Grey);
    c.box(0, ScopeSill, 200, ScopeSill + 1, Silver);
    crosshair(c, ScopeCentre, 12);
    scopeEdge(c, ScopeCentre);
    return c.finish();
}

// Where the opponent pictures lie over the scope view, so the crosshair matches.
const QPoint OpponentPlace(48, 54);
const QPoint OpponentCentre = ScopeCentre - OpponentPlace;  // (52, 46) in the picture

// The sill lies where the scope view has it, so the two pictures line up.
const int OpponentSill = ScopeSill - OpponentPlace.y();

void opponentGlass(Canvas& c)
{
    c.line(4, 40, 30, 10, White, 2);
    c.line(74, 116, 98, 90, White, 2);
    c.box(0, OpponentSill, 102, 145, Grey);
    c.box(0, OpponentSill, 102, OpponentSill + 1, Silver);
}

// A helmeted head facing the viewer; `tilt` leans it, for a man thrown back.
void opponentHead(Canvas& c, int cx, int cy, int tilt)
{
    c.blob(cx, cy, 16, 17, Yellow);
    c.line(cx - 14, cy + 1, cx - 10, cy + 1, Black, 1);  // the eye that is not at the sight
    c.p().setPen(Qt::NoPen);
    c.p().setBrush(Black);
    c.p().drawChord(QRect(cx - 20 + tilt, cy - 26, 40, 30), 0, 180 * 16);
    c.box(cx - 21 + tilt, cy - 11, cx + 21 + tilt, cy - 9, Black);
}

QImage opponent()
{
    Canvas c(103, 146, Aqua);
    opponentGlass(c);
    const int cx = OpponentCentre.x(), cy = OpponentCentre.y();
    c.shape({QPoint(4, 145), QPoint(10, 80), QPoint(24, 66), QPoint(80, 66), QPoint(94, 80), QPoint(98, 145)},
            Grey);                                // shoulders and chest
    c.box(cx - 9, 58, cx + 9, 68, Grey);          // collar
    c.line(24, 84, 30, 104, Black, 1);            // folds of the uniform
    c.line(80, 84, 74, 104, Black, 1);
    c.line(18, 82, 38, 70, Grey, 9);              // arms in to the rifle
    c.line(86, 82, 66, 70, Grey, 9);
    opponentHead(c, cx, cy - 2, 0);
    // The rifle seen end-on: the scope before the eye, the barrel's mouth below.
    c.box(cx - 5, cy, cx + 5, cy + 26, Green);
    c.blob(cx, cy, 8, 8, Green);
    c.ring(cx, cy, 5, Black, 1);
    c.blob(cx, cy + 20, 7, 7, Green);
    c.blob(cx, cy + 20, 3, 3, Black);
    c.blob(cx - 13, cy + 24, 5, 5, Yellow);       // hands on the rifle
    c.blob(cx + 13, cy + 24, 5, 5, Yellow);
    crosshair(c, OpponentCentre, 10);
    scopeEdge(c, OpponentCentre);
    return c.finish();
}

void splash(Canvas& c, int x, int y, int size)
{
    c.blob(x, y, size, size * 3 / 4, Red);
    c.blob(x + size, y - size / 2, size / 2, size / 2, Red);
    c.blob(x - size, y + size / 3, size / 3 + 1, size / 3 + 1, Red);
    c.blob(x + size / 2, y + size + 2, 1 + size / 4, 1 + size / 4, Red);
}

// Cracks radiating from a bullet hole, joined by a web of shorter cracks.
void shatter(Canvas& c, QPoint hole, int reach)
{
    const QPoint rays[] = {{0, -10}, {6, -8}, {10, -3}, {9, 4}, {5, 9}, {-1, 10}, {-7, 7}, {-10, 1}, {-8, -6}};
    const int n = static_cast<int>(std::size(rays));
    const auto along = [&](int i, int tenths) {
        const int wobble = (i * 7 + tenths) % 5 - 2;  // a fixed jitter, so cracks are not straight
        return hole + rays[i] * reach * tenths / 100 + QPoint(wobble, -wobble);
    };
    for (int i = 0; i < n; ++i) {
        const QColor colour = i % 2 ? Grey : White;
        c.lines({hole, along(i, 3), along(i, 6), along(i, 10)}, colour, 1);
        const int ring = 3 + (i % 3);               // the web lies at uneven distances
        c.line(along(i, ring).x(), along(i, ring).y(), along((i + 1) % n, ring).x(),
               along((i + 1) % n, ring).y(), White, 1);
        c.line(along(i, 7).x(), along(i, 7).y(), along((i + 1) % n, 6).x(), along((i + 1) % n, 6).y(),
               Grey, 1);
    }
    c.blob(hole.x(), hole.y(), 3, 3, White);
    c.blob(hole.x(), hole.y(), 1, 1, Black);
}

QImage opponentHit()
{
    Canvas c(103, 146, Aqua);
    opponentGlass(c);
    const int cx = OpponentCentre.x(), cy = OpponentCentre.y();
    // Thrown backwards: smaller, further into the room, arms and rifle up.
    c.shape({QPoint(cx - 18, OpponentSill), QPoint(cx - 14, cy + 26), QPoint(cx + 16, cy + 26),
             QPoint(cx + 20, OpponentSill)},
            Grey);
    c.line(cx - 12, cy + 30, cx - 30, cy - 6, Grey, 6);   // arms flung up
    c.line(cx + 14, cy + 30, cx + 32, cy - 4, Grey, 6);
    c.blob(cx - 31, cy - 9, 4, 4, Yellow);
    c.blob(cx + 33, cy - 7, 4, 4, Yellow);
    c.line(cx + 20, cy - 30, cx + 44, cy - 4, Green, 4);  // rifle spinning in the air
    opponentHead(c, cx + 2, cy + 14, 3);
    splash(c, cx - 4, cy + 30, 7);
    splash(c, cx + 10, cy + 8, 5);
    splash(c, cx - 22, cy - 16, 4);
    shatter(c, OpponentCentre, 60);
    crosshair(c, OpponentCentre, 10);
    scopeEdge(c, OpponentCentre);
    return c.finish();
}

// The own sniper, hit: seen from inside the room, with the window behind him.
QImage ownHit()
{
    Canvas c(121, 156, Silver);
    windowScene(c, OwnHitPlace);
    c.p().setClipRect(0, 0, 121, 96);             // the cracks stay in the glass
    shatter(c, QPoint(70, 36), 90);
    c.p().setClipping(false);
    c.box(0, 140, 120, 155, Silver);              // floor
    c.box(0, 140, 120, 140, Grey);
    for (int x = 12; x < 121; x += 30)
        c.line(x, 141, x - 8, 155, Grey, 1);
    // White shards flying out of the pane.
    for (const QPoint& s : {QPoint(20, 30), QPoint(100, 14), QPoint(12, 70), QPoint(108, 80), QPoint(40, 8)})
        c.shape({s, s + QPoint(6, 2), s + QPoint(2, 7)}, White);

    // Thrown backwards, arms up, the rifle flung over the head.
    c.line(20, 20, 78, 6, Green, 4);
    c.shape({QPoint(48, 62), QPoint(76, 58), QPoint(84, 112), QPoint(52, 116)}, Grey);
    c.line(52, 66, 30, 26, Grey, 6);              // arms up
    c.line(74, 62, 94, 24, Grey, 6);
    c.blob(28, 22, 4, 4, Yellow);
    c.blob(96, 20, 4, 4, Yellow);
    c.line(58, 114, 40, 146, Grey, 7);            // legs buckling
    c.line(78, 112, 92, 146, Grey, 7);
    c.box(30, 144, 44, 150, Black);
    c.box(88, 144, 102, 150, Black);
    opponentHead(c, 64, 50, -3);
    splash(c, 58, 80, 8);
    splash(c, 82, 40, 5);
    splash(c, 34, 54, 4);
    splash(c, 98, 96, 4);
    return c.finish();
}

// The picture as palette indices; any colour outside `colours` is a drawing mistake.
QImage toPalette(const QImage& drawn, const QList<QRgb>& colours)
{
    QImage out(drawn.size(), QImage::Format_Indexed8);
    out.setColorTable(colours);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const int index = colours.indexOf(drawn.pixel(x, y) | 0xFF000000u);
            if (index < 0)
                throw std::runtime_error("a colour outside the palette at " + std::to_string(x) + ","
                                         + std::to_string(y));
            out.setPixel(x, y, static_cast<uint>(index));
        }
    }
    return out;
}

QList<QRgb> sixteenColours()
{
    QList<QRgb> colours;
    for (const QColor& c : Palette)
        colours.append(c.rgb());
    return colours;
}

void write(const QDir& folder, const char* name, const QImage& drawn, const QList<QRgb>& colours)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QImage indexed = toPalette(drawn, colours);
    if (colours.size() == 2)  // a two-colour picture is written one bit a pixel
        indexed = indexed.convertToFormat(QImage::Format_Mono, colours, Qt::ThresholdDither);
    if (indexed.convertToFormat(QImage::Format_RGB32) != drawn.convertToFormat(QImage::Format_RGB32))
        throw std::runtime_error("the palette changed " + path.toStdString());
    if (!indexed.save(path, "BMP"))
        throw std::runtime_error("cannot write " + path.toStdString());
    std::printf("%s\n", qPrintable(path));
}

} // namespace
} // namespace xuma

int main(int argc, char** argv)
{
    using namespace xuma;
    return draw::writeInto(argc, argv, [](const QDir& folder) {
        const QList<QRgb> all = sixteenColours();
        write(folder, "outside-view.bmp", outsideView(), all);
        write(folder, "inside-view.bmp", insideView(), all);
        write(folder, "sniper-marker.bmp", sniperMarker(), {draw::Black.rgb(), draw::White.rgb()});
        write(folder, "scope-background.bmp", scopeBackground(), all);
        write(folder, "scope-aiming.bmp", aiming(), all);
        write(folder, "scope-view.bmp", scopeView(), all);
        write(folder, "opponent.bmp", opponent(), all);
        write(folder, "opponent-hit.bmp", opponentHit(), all);
        write(folder, "own-hit.bmp", ownHit(), all);
    });
}
