#pragma once
// The battle window: each player hides behind a window and shoots. Hidden until a duel opens.
// The duel is DuelSession's, shared with the scope window; this window shows the camp choice and
// the targets and hands the duel its clicks and ticks.
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;

namespace xuma {

class DuelSession;
class Panel;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(DuelSession& duel);

    // A new duel: everything an earlier duel left is put back, then the window comes up with
    // the camp-choice panel.
    void startDuel();
    // Shown and raised, with the keyboard if the program has it; resets nothing (the next
    // volley after a double miss).
    void showWindow();
    // The duel is over on this side, however it ended: away, and nothing ticks on.
    void endDuel();

    QTimer Timer1;       // every timeBounds::kDuelTick: opens the shooting phase once both positions are known
    void Timer1Timer();

    // Shooting buttons, K = 1 ... 9 by the outside view's window numbers.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Cick();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button1MouseMove();  // any shooting button: the own sniper rises to aim
    void Image1MouseMove();   // back on the building: he ducks again

    // Position buttons, as the panel shows them from inside.
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();
    void Button18Click();

    // The same clicks by what they mean, the window numbered as the opponent sees the building
    // from outside, 1 to 9: the position button that hides there, the shooting button that shoots at it.
    void hideAtWindow(int window);
    void shootAtWindow(int window);

    // The close box: this side leaves a duel under way.
    void FormClose();

    // Controls. The nine shooting buttons and the nine position buttons by window order.
    QLabel* Image1 = nullptr;                 // outside view of the opponent's building
    std::array<QPushButton*, 9> shooting{};   // Button1 ... Button9, one per window of Image1
    Panel* Panel1 = nullptr;                  // camp-choice panel over the whole client area
    QLabel* Image2 = nullptr;                 // inside view of the own building, on the panel
    std::array<QPushButton*, 9> positions{};  // Button10 ... Button18, on the panel
    QLabel* Image3 = nullptr;                 // sniper marker, follows the pointer over the positions
    QLabel* Label1 = nullptr;                 // the panel's prompt

    // Waiting for the opponent's position: the own choice is made and the panel takes no input.
    bool waitingForOpponent() const;

signals:
    void scopeToShow();               // the scope window comes up
    void aimingChanged(bool aiming);  // the own sniper rises to aim, or ducks

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void choosePosition(int index);  // index into the position table
    void moveMarker(int index);
    void showPositionChosen();
    void startShootingTick();
    void showShotFired(int window);  // window number 1 ... 9 of the outside view

    DuelSession& duel_;
};

} // namespace xuma
