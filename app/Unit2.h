#pragma once
// The scope window: animates each shot of a duel, waits for the opponent's result of the same
// volley and decides the duel from the two. Hidden until a duel shows it.
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace xuma {

class Dialogs;
enum class Picture;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(Dialogs& dialogs);

    // What the battle window does with this window while a shot is chosen and fired.
    void showWindow();
    void setAimingVisible(bool visible);
    void showOpponent();
    void showScopeView();
    void startShotAnimation();

    // A new duel starts from nothing: caption, pictures, shot result and timers as at start, so
    // nothing of an earlier duel (a hit, a pending result) decides this one.
    void resetForNewDuel();

    // The opponent's result of the current volley: "=dor!" (hit) or "=miss!". Only the latest counts.
    void OnShotResultReceived(bool hit);
    QString shotResult() const;

    // Controls, bottom to top as they are stacked; the creation order in the constructor is
    // what stacks them, this is the order they are declared in.
    QLabel* Image1;    // scope view: the circle through the rifle scope, covers the whole window
    QLabel* Image2;    // background: the own sniper crouching under the window; never hidden
    QLabel* Image3;    // aiming: the own sniper risen to aim, while the pointer is on a target
    QLabel* Image4;    // opponent in the crosshairs: shown exactly while an own hit is animated
    QLabel* Image5;    // opponent hit, laid exactly over Image4
    QTimer Timer1;     // shot animation, one step a second
    QLineEdit* shoot;  // hidden: the opponent's result, "y", "n" or empty
    QLabel* Image6;    // the own sniper hit, on top of everything
    QTimer Timer2;     // waits for the opponent's result and decides, once a second

    void Timer1Timer();
    void Timer2Timer();

signals:
    void outcomeDecided(const QString& line);  // "I win", "I lose" or "round draw"
    void battleWindowToClose();                // the duel has ended on this side
    void battleWindowToShowAgain();            // both missed: the next volley

private:
    QLabel* addPicture(Picture which, int left, int top);
    void endDuel(const QString& line);
    bool ownShotHit() const;

    Dialogs& dialogs_;
    // Counts resets, so a tick that waited in the "nihil" box can tell that a new duel began
    // meanwhile and must not carry the old shot into it.
    unsigned duel_ = 0;
};

} // namespace xuma
