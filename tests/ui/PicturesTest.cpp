// The duel's pictures as the program finds them in its resources.
#include "Pictures.h"

#include <QColor>
#include <QFile>

#include <gtest/gtest.h>

using xuma::Picture;
using xuma::pictureImage;

namespace {

// The rows drive the three tests below that loop over all the pictures, so a picture without a row
// here escapes them. The name serves only the failure messages.
const struct {
    Picture which;
    const char* name;
    int width, height;
} AllPictures[] = {
    {Picture::OutsideView, "outside view", 614, 495},
    {Picture::InsideView, "inside view", 614, 495},
    {Picture::SniperMarker, "sniper marker", 53, 64},
    {Picture::ScopeBackground, "scope background", 200, 200},
    {Picture::Aiming, "aiming", 83, 100},
    {Picture::ScopeView, "scope view", 200, 200},
    {Picture::Opponent, "opponent", 103, 146},
    {Picture::OpponentHit, "opponent hit", 103, 146},
    {Picture::OwnHit, "own hit", 121, 156},
};

// The sixteen standard colours.
const QList<QRgb> Standard = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                              0xFF008080, 0xFF808080, 0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                              0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

// Forces the alpha byte to 255, so a comparison with a 0xFF...... literal depends on red, green
// and blue alone. The point must lie inside the image, since QImage::pixel gives no usable colour
// outside it.
QRgb colourAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

}  // namespace

TEST(Pictures, EveryPictureLoadsAtItsSize)
{
    for (const auto& p : AllPictures) {
        const QPixmap pixmap = xuma::picture(p.which);
        // ASSERT ends the test at the first picture that does not load, while a wrong size is
        // noted and the loop goes on.
        ASSERT_FALSE(pixmap.isNull()) << p.name;
        EXPECT_EQ(pixmap.size(), QSize(p.width, p.height)) << p.name;
    }
}

TEST(Pictures, StoredAsBitmapsInTheStandardColours)
{
    for (const auto& p : AllPictures) {
        QFile file(xuma::pictureResource(p.which));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << p.name;
        // Thirty bytes take in the 14-byte bitmap file header and the start of the info header.
        // The bit count is a little-endian 16-bit value at offset 28, and its low byte is enough
        // to tell 1 from 4.
        const QByteArray head = file.read(30);
        ASSERT_EQ(head.left(2), "BM") << p.name;
        const int bitsPerPixel = static_cast<unsigned char>(head[28]);
        const bool marker = p.which == Picture::SniperMarker;
        EXPECT_EQ(bitsPerPixel, marker ? 1 : 4) << p.name;

        // Read straight from the resource, not through pictureImage, so the colour table is the
        // one stored. Table entries are checked rather than pixels, so a foreign colour fails even
        // if no pixel uses it.
        const QImage stored(xuma::pictureResource(p.which));
        const QList<QRgb> allowed = marker ? QList<QRgb>{0xFF000000, 0xFFFFFFFF} : Standard;
        for (QRgb colour : stored.colorTable())
            EXPECT_TRUE(allowed.contains(colour)) << p.name << " has " << std::hex << colour;
    }
}

TEST(Pictures, OnlyTheMarkerLetsWhatLiesBelowShowThrough)
{
    for (const auto& p : AllPictures) {
        if (p.which != Picture::SniperMarker) {
            EXPECT_FALSE(pictureImage(p.which).hasAlphaChannel()) << p.name;
        }
    }
    const QImage drawn(xuma::pictureResource(Picture::SniperMarker));
    const QImage shown = pictureImage(Picture::SniperMarker);
    int figure = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const bool white = (drawn.pixel(x, y) | 0xFF000000u) == 0xFFFFFFFF;
            // Transparency must be all or nothing: white in the stored file becomes alpha 0,
            // anything else 255. ASSERT stops at the first wrong pixel instead of reporting
            // thousands.
            ASSERT_EQ(qAlpha(shown.pixel(x, y)), white ? 0 : 255) << x << "," << y;
            figure += white ? 0 : 1;
        }
    }
    // A figure, not a blot or nothing: some black, most of the picture clear.
    EXPECT_GT(figure, 150);
    // Integer division makes the bound 3392 / 3 = 1130, so 151 to 1129 opaque pixels pass.
    EXPECT_LT(figure, 53 * 64 / 3);
}

TEST(Pictures, WindowsOfTheOutsideViewLieWhereTheShootingButtonsAre)
{
    // Numbered as the shooting buttons count them: rows from the top, left to right.
    const struct {
        int left, top;
        // No two frames share a colour, so windows in swapped places fail.
        QRgb frame;
    } windows[] = {
        {81, 85, 0xFF008080},  {239, 85, 0xFF000080},  {386, 85, 0xFF0000FF},
        {74, 225, 0xFF00FFFF}, {232, 225, 0xFF008000}, {379, 225, 0xFF800080},
        {72, 353, 0xFFFF0000}, {230, 353, 0xFFFF00FF}, {377, 353, 0xFF808000},
    };
    const QImage outside = pictureImage(Picture::OutsideView);
    for (const auto& w : windows) {
        // Probes the left and right frame at one height, then the glass lower down: for the first
        // window (82, 112), (136, 112) and (93, 129). The fourth window's frame has the glass
        // colour itself.
        EXPECT_EQ(colourAt(outside, w.left + 1, w.top + 27), w.frame) << w.left << "," << w.top;
        EXPECT_EQ(colourAt(outside, w.left + 55, w.top + 27), w.frame) << w.left << "," << w.top;
        EXPECT_EQ(colourAt(outside, w.left + 12, w.top + 44), 0xFF00FFFFu) << "glass";
    }
    EXPECT_EQ(colourAt(outside, 5, 5), 0xFF00FFFFu) << "sky";
    EXPECT_EQ(colourAt(outside, 160, 150), 0xFFFFFF00u) << "facade";
}

TEST(Pictures, WindowsOfTheInsideViewLieWhereTheMarkerStands)
{
    const QImage inside = pictureImage(Picture::InsideView);
    // One row per floor from the top. The top floor's windows start two pixels further left than
    // those below, so the floors cannot share one row.
    const int lefts[3][3] = {{49, 271, 498}, {51, 273, 500}, {51, 273, 500}};
    const int tops[3] = {43, 192, 336};
    for (int floor = 0; floor < 3; ++floor) {
        for (int left : lefts[floor]) {
            EXPECT_EQ(colourAt(inside, left + 1, tops[floor] + 20), 0xFF800000u) << left;
            EXPECT_EQ(colourAt(inside, left + 42, tops[floor] + 20), 0xFF800000u) << left;
            EXPECT_EQ(colourAt(inside, left + 6, tops[floor] + 34), 0xFF00FFFFu) << left;
        }
    }
}

TEST(Pictures, TheOpponentSitsInTheCrosshairsOfTheScopeView)
{
    // The scope window lays the opponent pictures at 48, 54 over the scope view:
    // the red aiming dot and the black circle's edge must meet.
    const QImage scope = pictureImage(Picture::ScopeView);
    EXPECT_EQ(colourAt(scope, 100, 100), 0xFFFF0000u);
    EXPECT_EQ(colourAt(scope, 0, 0), 0xFF000000u);
    EXPECT_EQ(colourAt(scope, 199, 199), 0xFF000000u);
    for (Picture which : {Picture::Opponent, Picture::OpponentHit}) {
        const QImage image = pictureImage(which);
        // Scope point (100, 100) is (52, 46) within the opponent picture, so both pictures must
        // have the red dot there.
        EXPECT_EQ(colourAt(image, 100 - 48, 100 - 54), 0xFFFF0000u);
        // Row 145 is the picture's last and falls on scope row 54 + 145 = 199, also the last.
        EXPECT_EQ(colourAt(image, 0, 145), 0xFF000000u);
        EXPECT_EQ(colourAt(image, 102, 145), 0xFF000000u);
        EXPECT_NE(colourAt(image, 0, 0), 0xFF000000u);
    }
}

TEST(Pictures, TheRisenAndTheHitSniperStandAtTheBackgroundsWindow)
{
    // The scope window lays the background at -2, -4, the aiming picture at 63, 96 and the
    // own-hit picture at 47, 40: the dark-red sill must run on through all three.
    const struct {
        Picture which;
        // The difference of the two window positions: 63 - (-2) = 65 and 96 - (-4) = 100 for the
        // aiming picture.
        QPoint offset;  // of the picture within the background
    } overlays[] = {{Picture::Aiming, {65, 100}}, {Picture::OwnHit, {49, 44}}};
    const QImage background = pictureImage(Picture::ScopeBackground);
    for (const auto& o : overlays) {
        const QImage image = pictureImage(o.which);
        for (int y = 0; y < image.height(); ++y) {
            // Follows the overlay's column 1 down. Both overlays end on background row 199 (100 +
            // 99 and 44 + 155), so no read leaves the background.
            const QRgb behind = colourAt(background, o.offset.x() + 1, o.offset.y() + y);
            const bool sill = behind == 0xFF800000u;
            // Compared both ways: the sill colour must appear in exactly the rows where the
            // background has it. Other colours may differ.
            EXPECT_EQ(colourAt(image, 1, y) == 0xFF800000u, sill) << "row " << y;
        }
    }
}
