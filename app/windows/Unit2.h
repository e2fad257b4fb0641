#pragma once
// The scope window: animates each own shot of a duel, waits for the opponent's result of the
// same volley and shows how the duel goes. The duel is DuelSession's, shared with the battle
// window; this window shows its pictures and caption and hands the duel its ticks.
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace xuma {

class Dialogs;
class DuelSession;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(Dialogs& dialogs, DuelSession& duel);

    // Shown and raised; the keyboard stays where it is (in the battle window, mostly).
    void showWindow();
    // The own sniper rises to aim while the pointer rests on a target, and ducks again.
    void setAimingVisible(bool visible);
    // The own shot just fired, as the duel has it: the scope view, the opponent if it hit, and
    // the animation under way.
    void showShot();
    // A new duel: caption, pictures and timers as at start.
    void startDuel();
    // The duel is over on this side, however it ended: away, and nothing ticks on.
    void endDuel();

    // Ticks, public so that a test drives them as the timers would.
    void Timer1Timer();
    void Timer2Timer();

signals:
    void battleWindowToShowAgain();  // both missed: the next volley

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void stopTimers();

    // Controls and timers, each its object name's: tests find them by that name. Bottom to top
    // as they are stacked; the creation order in the constructor is what stacks them, this is
    // the order they are declared in.
    struct Ui {
        QLabel* Image1;  // scope view: the circle through the rifle scope, covers the whole window
        QLabel* Image2;  // background: the own sniper crouching under the window; never hidden
        QLabel* Image3;  // aiming: the own sniper risen to aim, while the pointer is on a target
        QLabel* Image4;  // opponent in the crosshairs: shown exactly while an own hit is animated
        QLabel* Image5;  // opponent hit, laid exactly over Image4
        QTimer* Timer1;  // shot animation, one step a second
        QLabel* Image6;  // the own sniper hit, on top of everything
        QTimer* Timer2;  // waits for the opponent's result and decides, once a second
    };
    Ui ui{};

    Dialogs& dialogs_;
    DuelSession& duel_;
};

}  // namespace xuma
