#pragma once
// The duel windows' controls by object name, and the player's clicks on the real buttons.
#include "MainWindowControls.h"
#include "Unit2.h"
#include "Unit3.h"

#include <QByteArray>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace xuma::testing {

inline QTimer* timer(const QObject& window, const char* name)
{
    return control<QTimer>(window, name);
}

// The battle window's shooting button at a window of the outside view, numbered 1 to 9 by rows
// from the top, left to right.
inline QPushButton* shootingButton(const TForm3& battle, int window)
{
    return button(battle, ("Button" + QByteArray::number(window)).constData());
}

// The position button that hides the sniper at a window as the opponent numbers it from
// outside: the panel shows the building from inside, so each row is mirrored.
inline QPushButton* positionButton(const TForm3& battle, int window)
{
    const int row = (window - 1) / 3;
    const int fromInsideLeft = 2 - (window - 1) % 3;
    return button(battle, ("Button" + QByteArray::number(10 + 3 * row + fromInsideLeft)).constData());
}

inline void hideAtWindow(const TForm3& battle, int window)
{
    click(positionButton(battle, window));
}
inline void shootAtWindow(const TForm3& battle, int window)
{
    click(shootingButton(battle, window));
}

}  // namespace xuma::testing
