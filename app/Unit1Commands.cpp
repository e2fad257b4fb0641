#include "Unit1.h"

#include <QMoveEvent>
#include <QShowEvent>
#include <QTimer>

// The window's own commands: the width toggle, HIDE and the re-show timer, the conversation
// list's pop-up menu, the Enter key.
namespace xuma {

namespace {
constexpr int kClientHeight = 221;
} // namespace

// Closes the selected conversation. Placeholder until the conversations define it.
void TForm1::Close1Click()
{
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame is known only once the window system has placed the window.
    QTimer::singleShot(0, this, &TForm1::applyOuterWidth);
}

// A window manager puts its frame around the window after it is shown, and moves the window
// into it: only then is the frame's width known.
void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    applyOuterWidth();
}

// Widths are those of the whole window, frame included.
void TForm1::applyOuterWidth()
{
    const int frame = isVisible() ? frameGeometry().width() - geometry().width() : 0;
    setFixedSize(outerWidth_ - frame, kClientHeight);
}

} // namespace xuma
