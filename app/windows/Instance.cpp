#include "Instance.h"

#include "ShareThread.h"
#include "TimeBounds.h"
#include "ShareWatcher.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Duel.h"
#include "FileText.h"
#include "Inbound.h"
#include "Tray.h"
#include "UserSettings.h"

#include <QLineEdit>
#include <QWidget>

namespace xuma {

namespace {
std::unique_ptr<ShareRunner> makeShare(Instance::FileWork fileWork)
{
    if (fileWork == Instance::FileWork::Immediate)
        return std::make_unique<ImmediateRunner>();
    return std::make_unique<ShareThread>();
}
} // namespace

Instance::Instance(const std::string& dataFolder, Dialogs& dialogs, const QString& applicationTitle,
                   FileWork fileWork)
    : share_(makeShare(fileWork)),
      thread_(dynamic_cast<ShareThread*>(share_.get())),
      watcher_(thread_ != nullptr ? std::make_unique<ShareWatcher>(*thread_) : nullptr),
      duel_(std::make_unique<Duel>()),
      settings_(std::make_unique<UserSettings>()),
      form1_(std::make_unique<TForm1>(dataFolder, dialogs, applicationTitle, *share_, watcher_.get())),
      form2_(std::make_unique<TForm2>(dialogs, *duel_)),
      form3_(std::make_unique<TForm3>(*duel_)),
      tray_(std::make_unique<Tray>(*form1_, *settings_))
{
    connect(form1_.get(), &TForm1::ended, this, &Instance::ended);
    wireDuel();
}

// The duel's records come in through Inbound and go out through its sends to
// the game peer; the two duel windows show the duel they share and tell each other when to come
// up and when the duel is over.
void Instance::wireDuel()
{
    TForm1* main = form1_.get();
    TForm2* scope = form2_.get();
    TForm3* battle = form3_.get();
    connect(main, &TForm1::duelStarted, battle, &TForm3::startDuel);
    connect(main, &TForm1::duelCalledOff, scope, &TForm2::endDuel);
    connect(main, &TForm1::duelCalledOff, battle, &TForm3::endDuel);
    Inbound* inbound = &main->inbound();
    connect(inbound, &Inbound::opponentPositionReceived, battle,
            [battle](char window) { battle->OnOpponentPositionReceived(fromFileText(std::string(1, window))); });
    connect(inbound, &Inbound::shotResultReceived, scope, &TForm2::OnShotResultReceived);
    // The main window never covers the duel.
    connect(main, &TForm1::broughtToFront, this, [battle, scope] {
        for (QWidget* window : {static_cast<QWidget*>(battle), static_cast<QWidget*>(scope)}) {
            if (window->isVisible())
                window->raise();
        }
    });

    connect(battle, &TForm3::moveToSend, main, &TForm1::sendMoveToGamePeer);
    connect(battle, &TForm3::duelLeft, main, &TForm1::onDuelLeft);
    connect(scope, &TForm2::outcomeDecided, main, &TForm1::sendOutcomeToGamePeer);
    connect(scope, &TForm2::duelEnded, main, &TForm1::onDuelEnded);
    connect(scope, &TForm2::duelLeft, main, &TForm1::onDuelLeft);
    wireDuelWindows(*scope, *battle);
}

void wireDuelWindows(TForm2& scope, TForm3& battle)
{
    QObject::connect(&battle, &TForm3::duelStarted, &scope, &TForm2::startDuel);
    QObject::connect(&battle, &TForm3::scopeToShow, &scope, &TForm2::showWindow);
    QObject::connect(&battle, &TForm3::aimingChanged, &scope, &TForm2::setAimingVisible);
    QObject::connect(&battle, &TForm3::shotFired, &scope, &TForm2::showShot);
    QObject::connect(&battle, &TForm3::duelLeft, &scope, &TForm2::endDuel);
    QObject::connect(&scope, &TForm2::battleWindowToShowAgain, &battle, &TForm3::showWindow);
    QObject::connect(&scope, &TForm2::duelEnded, &scope, &TForm2::endDuel);
    QObject::connect(&scope, &TForm2::duelEnded, &battle, &TForm3::endDuel);
    QObject::connect(&scope, &TForm2::duelLeft, &battle, &TForm3::endDuel);
}

Instance::~Instance()
{
    if (thread_ != nullptr)
        thread_->finish(timeBounds::kLastWork);
}

void Instance::show()
{
    form1_->show();
    // The name field has the focus at start and, like any single-line field that receives the
    // focus, its whole text selected: typing a name replaces "NAMAKU". Qt selects only for a
    // focus that comes from the keyboard, so it is done here.
    form1_->nama1->setFocus();
    form1_->nama1->selectAll();
}

QString applicationTitleFor(const QString& executableFileName)
{
    const QString stem = executableFileName.section(QLatin1Char('.'), 0, 0);
    return stem.left(1) + stem.mid(1).toLower();
}

} // namespace xuma
