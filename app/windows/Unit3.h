#pragma once
// The battle window: each player hides behind a window and shoots. Hidden until a duel opens.
// The duel is DuelSession's, shared with the scope window; this window shows the camp choice and
// the targets and hands the duel its clicks and ticks.
#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class QTimer;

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

    // The tick, public so that a test drives it as the timer would.
    void Timer1Timer();

signals:
    void scopeToShow();               // the scope window comes up
    void aimingChanged(bool aiming);  // the own sniper rises to aim, or ducks

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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

    // The close box: this side leaves a duel under way.
    void FormClose();

    void buildWindow();
    void choosePosition(int index);  // index into the position table
    void moveMarker(int index);
    void showPositionChosen();
    void startShootingTick();
    void showShotFired(int window);  // window number 1 ... 9 of the outside view

    // Controls and the timer, each its object name's: tests find them by that name. The nine
    // shooting buttons and the nine position buttons by window order.
    struct Ui {
        QLabel* Image1;                         // outside view of the opponent's building
        std::array<QPushButton*, 9> shooting;   // Button1 ... Button9, one per window of Image1
        Panel* Panel1;                          // camp-choice panel over the whole client area
        QLabel* Image2;                         // inside view of the own building, on the panel
        std::array<QPushButton*, 9> positions;  // Button10 ... Button18, on the panel
        QLabel* Image3;                         // sniper marker, follows the pointer over the positions
        QLabel* Label1;                         // the panel's prompt
        QTimer* Timer1;  // every timeBounds::kDuelTick: opens the shooting phase once both positions are known
    };
    Ui ui{};
    DuelSession& duel_;
};

}  // namespace xuma
