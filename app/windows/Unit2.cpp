#include "Unit2.h"

#include "Controls.h"
#include "Dialogs.h"
#include "Pictures.h"
#include "DuelSession.h"
#include "TimeBounds.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace xuma {

namespace {
const QString kSniping = QStringLiteral("Sniping");
// The caption after the animation of an own hit.
const QString kOwnShotHit = QStringLiteral("You shooted your opponent");
const QString kNihil = QStringLiteral("nihil");

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect area(QPoint(), window->size());
    area.moveCenter(screen->geometry().center());
    window->move(area.topLeft());
}
}  // namespace

TForm2::TForm2(Dialogs& dialogs, DuelSession& duel) : dialogs_(dialogs), duel_(duel)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(kSniping);
    // A tool window: small caption with a close box, and its close only hides it (no delete on close).
    setWindowFlags(Qt::Tool);
    setFixedSize(198, 196);
    setFont(windowFont(11));
    // Red shows only if a picture were missing: the background picture covers the whole area.
    QPalette red = palette();
    red.setColor(QPalette::Window, Qt::red);
    setPalette(red);
    setAutoFillBackground(true);

    // Each picture is opaque and paints over those created before it, so the order here is the
    // stacking: what the window shows depends only on which pictures are visible.
    ui.Image2 = addPicture(this, "Image2", Picture::ScopeBackground, -2, -4);
    ui.Image3 = addPicture(this, "Image3", Picture::Aiming, 63, 96);
    ui.Image1 = addPicture(this, "Image1", Picture::ScopeView, 0, 0);
    ui.Image4 = addPicture(this, "Image4", Picture::Opponent, 48, 54);
    ui.Image5 = addPicture(this, "Image5", Picture::OpponentHit, 48, 54);
    ui.Image6 = addPicture(this, "Image6", Picture::OwnHit, 47, 40);

    ui.Timer1 = named(new QTimer(this), "Timer1");
    ui.Timer1->setInterval(timeBounds::kDuelTick);
    connect(ui.Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    ui.Timer2 = named(new QTimer(this), "Timer2");
    ui.Timer2->setInterval(timeBounds::kDuelTick);
    connect(ui.Timer2, &QTimer::timeout, this, &TForm2::Timer2Timer);

    connect(&duel_, &DuelSession::started, this, &TForm2::startDuel);
    connect(&duel_, &DuelSession::shotFired, this, &TForm2::showShot);
    connect(&duel_, &DuelSession::calledOff, this, &TForm2::endDuel);
    connect(&duel_, &DuelSession::decided, this, &TForm2::endDuel);

    startDuel();
    centreOnScreen(this);
}

void TForm2::showWindow()
{
    showAndRaise(this, Keyboard::Leave);
}

void TForm2::setAimingVisible(bool visible)
{
    ui.Image3->setVisible(visible);
}

void TForm2::showShot()
{
    showWindow();
    if (duel_.duel().ownShot() == Duel::Shot::Hit)
        ui.Image4->show();
    ui.Image1->show();
    ui.Timer1->start();
}

void TForm2::startDuel()
{
    stopTimers();
    setWindowTitle(kSniping);
    ui.Image2->show();
    for (QLabel* image : {ui.Image1, ui.Image3, ui.Image4, ui.Image5, ui.Image6})
        image->hide();
}

void TForm2::endDuel()
{
    stopTimers();
    hide();
}

void TForm2::stopTimers()
{
    ui.Timer1->stop();
    ui.Timer2->stop();
}

// While the shot is out the battle window is away: closing this one is leaving the duel.
// Otherwise the close box only hides it.
void TForm2::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (duel_.duel().shotUnderWay())
        duel_.leave();
}

void TForm2::Timer1Timer()
{
    switch (duel_.animationTick()) {
    case Duel::Animation::None:
        ui.Timer1->stop();
        break;
    case Duel::Animation::OpponentHit:
        ui.Image5->show();
        break;
    case Duel::Animation::HitShown:
        ui.Timer1->stop();
        ui.Image1->hide();
        ui.Image4->hide();
        ui.Image5->hide();
        setWindowTitle(kOwnShotHit);
        ui.Timer2->start();
        break;
    case Duel::Animation::Nihil: {
        // The box is modal and timers tick under it, so the animation goes off first; the duel
        // may end, or a new one begin, before the user closes it.
        ui.Timer1->stop();
        const unsigned duel = duel_.duel().number();
        dialogs_.warning(this, kNihil, kNihil);
        if (duel != duel_.duel().number() || duel_.duel().phase() != Duel::Phase::Animating)
            return;
        duel_.nihilClosed();
        ui.Image1->hide();
        ui.Timer2->start();
        break;
    }
    }
}

void TForm2::Timer2Timer()
{
    const Duel::Outcome outcome = duel_.outcomeTick();
    switch (outcome.kind) {
    case Duel::Outcome::Kind::Wait:
        if (!duel_.duel().shotUnderWay())
            ui.Timer2->stop();
        break;
    case Duel::Outcome::Kind::OwnSniperHit:
        ui.Image6->show();
        break;
    case Duel::Outcome::Kind::NextVolley:
        ui.Timer2->stop();
        emit battleWindowToShowAgain();
        break;
    case Duel::Outcome::Kind::Ended:
        ui.Timer2->stop();
        break;
    }
}

}  // namespace xuma
