#pragma once
// The duel's nine pictures, embedded in the program (drawn by assets/draw).
#include <QImage>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace xuma {

// Each picture by its role; the comment names the control that shows it.
enum class Picture {
    OutsideView,      // Form3 Image1, 614 x 495: the opponent's building from outside
    InsideView,       // Form3 Image2, 614 x 495: the own building from inside
    SniperMarker,     // Form3 Image3, 53 x 64: the figure over the chosen window; white is see-through
    ScopeBackground,  // Form2 Image2, 200 x 200: the own sniper crouching under the window
    Aiming,           // Form2 Image3, 83 x 100: the own sniper risen to aim
    ScopeView,        // Form2 Image1, 200 x 200: the view through the rifle scope
    Opponent,         // Form2 Image4, 103 x 146: the opponent in the crosshairs
    OpponentHit,      // Form2 Image5, 103 x 146: the opponent hit
    OwnHit,           // Form2 Image6, 121 x 156: the own sniper hit
};

// Where the picture lies in the program's resources, as drawn: 16 colours, opaque.
QString pictureResource(Picture which);

// The picture ready to show: the marker's white turned transparent, the others as drawn.
QImage pictureImage(Picture which);
QPixmap picture(Picture which);

// A control showing the picture at its own size, placed in the parent and named. It keeps its
// colours while input is off (a disabled window or panel), as a picture does.
QLabel* addPicture(QWidget* parent, const char* name, Picture which, int left, int top);

}  // namespace xuma
