#include "Unit3.h"

#include "Controls.h"
#include "Pictures.h"
#include "DuelSession.h"
#include "TimeBounds.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

// The battle window: first the camp choice on the inside view, then the shots at the outside view.
namespace xuma {

namespace {
const QString kCaption = QStringLiteral("scopeduel");
const QString kButtonCaption = QStringLiteral("Sellect");
const QString kPrompt = QStringLiteral("Please Sellect where do tou want to camp");

// Shooting buttons lie across the lower edge of their window of the outside view.
constexpr QPoint kShootingPlaces[9] = {{88, 128},  {248, 128}, {392, 128}, {80, 264}, {240, 264},
                                       {384, 264}, {72, 400},  {232, 400}, {376, 400}};

// Position buttons, above their window of the inside view. The inside view is the mirror of the
// outside one, so each sends the number its window has as the opponent sees it.
struct PositionButton {
    QPoint place;
    int sends;      // window number as seen from outside
    QPoint marker;  // where the sniper figure stands in that window
};
constexpr PositionButton kPositionButtons[9] = {
    {{48, 24}, 3, {64, 64}},   {{272, 24}, 2, {288, 64}},   {{496, 24}, 1, {512, 64}},
    {{48, 176}, 6, {64, 216}}, {{272, 176}, 5, {288, 216}}, {{496, 176}, 4, {512, 216}},
    {{48, 320}, 9, {64, 360}}, {{272, 320}, 8, {288, 360}}, {{496, 320}, 7, {512, 360}},
};

// Below the visible client area: the marker is first seen when the pointer meets a position.
constexpr QPoint kMarkerStart{88, 512};

QPushButton* sellectButton(QWidget* parent, int number, QPoint where)
{
    auto* button = new QPushButton(kButtonCaption, parent);
    button->setObjectName(QStringLiteral("Button%1").arg(number));
    place(button, where.x(), where.y(), 75, 25);
    button->setMouseTracking(true);  // the mouse-move handlers run without a pressed button
    return button;
}
}  // namespace

TForm3::TForm3(DuelSession& duel) : duel_(duel)
{
    setObjectName(QStringLiteral("Form3"));
    buildWindow();
    ui.Timer1 = named(new QTimer(this), "Timer1");
    ui.Timer1->setInterval(timeBounds::kDuelTick);
    connect(ui.Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);

    connect(&duel_, &DuelSession::started, this, &TForm3::startDuel);
    connect(&duel_, &DuelSession::positionChosen, this, &TForm3::showPositionChosen);
    connect(&duel_, &DuelSession::opponentPositionReceived, this, &TForm3::startShootingTick);
    connect(&duel_, &DuelSession::shotFired, this, &TForm3::showShotFired);
    connect(&duel_, &DuelSession::calledOff, this, &TForm3::endDuel);
    connect(&duel_, &DuelSession::decided, this, &TForm3::endDuel);
}

void TForm3::buildWindow()
{
    using Click = void (TForm3::*)();
    static constexpr Click kShootingClicks[9] = {&TForm3::Button1Click, &TForm3::Button2Click, &TForm3::Button3Click,
                                                 &TForm3::Button4Click, &TForm3::Button5Cick,  &TForm3::Button6Click,
                                                 &TForm3::Button7Click, &TForm3::Button8Click, &TForm3::Button9Click};
    static constexpr Click kPositionClicks[9] = {
        &TForm3::Button10Click, &TForm3::Button11Click, &TForm3::Button12Click,
        &TForm3::Button13Click, &TForm3::Button14Click, &TForm3::Button15Click,
        &TForm3::Button16Click, &TForm3::Button17Click, &TForm3::Button18Click};

    setWindowTitle(kCaption);
    setFont(windowFont(11));
    setFixedSize(610, 481);
    move(0, 0);  // the top-left corner of the screen

    ui.Image1 = addPicture(this, "Image1", Picture::OutsideView, 4, 3);
    ui.Image1->setMouseTracking(true);
    ui.Image1->installEventFilter(this);
    for (int i = 0; i < 9; ++i) {
        ui.shooting[i] = sellectButton(this, i + 1, kShootingPlaces[i]);
        ui.shooting[i]->installEventFilter(this);
        connect(ui.shooting[i], &QPushButton::clicked, this, kShootingClicks[i]);
    }

    // The panel covers the outside view and its buttons until the shooting phase.
    ui.Panel1 = named(new Panel(this, palette().color(QPalette::Window)), "Panel1");
    place(ui.Panel1, 0, 0, 636, 519);
    ui.Image2 = addPicture(ui.Panel1, "Image2", Picture::InsideView, 14, 8);
    ui.Image3 = addPicture(ui.Panel1, "Image3", Picture::SniperMarker, kMarkerStart.x(), kMarkerStart.y());
    ui.Label1 = named(new QLabel(kPrompt, ui.Panel1), "Label1");
    place(ui.Label1, 224, 416, 199, 13);
    autoSize(ui.Label1);
    for (int i = 0; i < 9; ++i) {
        ui.positions[i] = sellectButton(ui.Panel1, i + 10, kPositionButtons[i].place);
        ui.positions[i]->installEventFilter(this);
        connect(ui.positions[i], &QPushButton::clicked, this, kPositionClicks[i]);
    }
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        if (watched == ui.Image1)
            Image1MouseMove();
        for (int i = 0; i < 9; ++i) {
            if (watched == ui.shooting[i])
                Button1MouseMove();
            if (watched == ui.positions[i])
                moveMarker(i);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::startDuel()
{
    ui.Timer1->stop();
    for (QPushButton* button : ui.shooting)
        button->show();
    ui.Image3->move(kMarkerStart);
    ui.Panel1->setEnabled(true);
    ui.Panel1->show();
    showWindow();
}

void TForm3::showWindow()
{
    showAndRaise(this, Keyboard::Take);
}

void TForm3::endDuel()
{
    ui.Timer1->stop();
    hide();
}

void TForm3::moveMarker(int index)
{
    ui.Image3->move(kPositionButtons[index].marker);
}

// The panel, not the window, takes no more input: the close box stays, so the user can always
// give up a duel whose opponent never answers.
void TForm3::choosePosition(int index)
{
    duel_.choosePosition(kPositionButtons[index].sends);
}

void TForm3::showPositionChosen()
{
    ui.Panel1->setEnabled(false);
    emit scopeToShow();
}

void TForm3::startShootingTick()
{
    if (!ui.Timer1->isActive())  // a running timer keeps its period
        ui.Timer1->start();
}

// Both positions known, in whichever order they came: the shooting phase opens at this tick.
void TForm3::Timer1Timer()
{
    if (!duel_.duel().underWay()) {
        ui.Timer1->stop();
        return;
    }
    if (!duel_.positionTick())
        return;
    ui.Panel1->setEnabled(true);
    ui.Panel1->hide();
    ui.Timer1->stop();
}

// The scope window shows the shot.
void TForm3::showShotFired(int window)
{
    ui.shooting[window - 1]->hide();  // one shot per window in a duel
    hide();
}

void TForm3::Button1MouseMove()
{
    emit aimingChanged(true);
}

void TForm3::Image1MouseMove()
{
    emit aimingChanged(false);
    emit scopeToShow();
}

void TForm3::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

void TForm3::FormClose()
{
    duel_.leave();
    endDuel();
}

void TForm3::Button1Click()
{
    duel_.shoot(1);
}
void TForm3::Button2Click()
{
    duel_.shoot(2);
}
void TForm3::Button3Click()
{
    duel_.shoot(3);
}
void TForm3::Button4Click()
{
    duel_.shoot(4);
}
void TForm3::Button5Cick()
{
    duel_.shoot(5);
}
void TForm3::Button6Click()
{
    duel_.shoot(6);
}
void TForm3::Button7Click()
{
    duel_.shoot(7);
}
void TForm3::Button8Click()
{
    duel_.shoot(8);
}
void TForm3::Button9Click()
{
    duel_.shoot(9);
}

void TForm3::Button10Click()
{
    choosePosition(0);
}
void TForm3::Button11Click()
{
    choosePosition(1);
}
void TForm3::Button12Click()
{
    choosePosition(2);
}
void TForm3::Button13Click()
{
    choosePosition(3);
}
void TForm3::Button14Click()
{
    choosePosition(4);
}
void TForm3::Button15Click()
{
    choosePosition(5);
}
void TForm3::Button16Click()
{
    choosePosition(6);
}
void TForm3::Button17Click()
{
    choosePosition(7);
}
void TForm3::Button18Click()
{
    choosePosition(8);
}

}  // namespace xuma
