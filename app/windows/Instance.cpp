#include "Instance.h"

#include "DesktopFileChoices.h"
#include "Messenger.h"
#include "ShareThread.h"
#include "TimeBounds.h"
#include "ShareWatcher.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "DuelSession.h"
#include "TransfersWindow.h"
#include "Tray.h"
#include "UserSettings.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace xuma {

namespace {
std::unique_ptr<ShareRunner> makeShare(Instance::FileWork fileWork)
{
    if (fileWork == Instance::FileWork::Immediate)
        return std::make_unique<ImmediateRunner>();
    return std::make_unique<ShareThread>();
}

std::unique_ptr<FileChoices> desktopChoicesUnless(FileChoices* given)
{
    return given != nullptr ? nullptr : std::make_unique<DesktopFileChoices>();
}
}  // namespace

Instance::Instance(const std::string& dataFolder, Dialogs& dialogs, const QString& applicationTitle, FileWork fileWork,
                   FileChoices* fileChoices)
    : share_(makeShare(fileWork)), thread_(dynamic_cast<ShareThread*>(share_.get())),
      watcher_(thread_ != nullptr ? std::make_unique<ShareWatcher>(*thread_) : nullptr),
      settings_(std::make_unique<UserSettings>()), desktopChoices_(desktopChoicesUnless(fileChoices)),
      fileChoices_(fileChoices != nullptr ? *fileChoices : *desktopChoices_),
      messenger_(std::make_unique<Messenger>(dataFolder, *share_, watcher_.get(), dialogs)),
      form1_(std::make_unique<TForm1>(*messenger_, dialogs, applicationTitle)),
      form2_(std::make_unique<TForm2>(dialogs, messenger_->duel())),
      form3_(std::make_unique<TForm3>(messenger_->duel())),
      transfers_(std::make_unique<TransfersWindow>(messenger_->files(), fileChoices_, dialogs, *form1_)),
      tray_(std::make_unique<Tray>(*messenger_, *form1_, *settings_))
{
    messenger_->reportOver(
        [main = QPointer<TForm1>(form1_.get())]() -> QWidget* { return main.data(); },
        [main = QPointer<TForm1>(form1_.get())] { return main ? main->applicationTitle() : QString(); });
    connect(form1_.get(), &TForm1::ended, this, &Instance::ended);
    wireDuel();
    wireFiles();
    // The start-up step brings up at once any trouble with the data folder, over the main window.
    messenger_->start();
}

void Instance::setHistory(History* history)
{
    messenger_->setHistory(history);
    form1_->showHistory(settings_.get());
}

// The duel itself is DuelSession's: what the game peer sent reaches it with each drain, and both
// duel windows follow it. Here only what is seen: the duel windows stay over the main one.
void Instance::wireDuel()
{
    TForm1* main = form1_.get();
    TForm2* scope = form2_.get();
    TForm3* battle = form3_.get();
    // The main window never covers the duel.
    connect(main, &TForm1::broughtToFront, this, [battle, scope] {
        for (QWidget* window : {static_cast<QWidget*>(battle), static_cast<QWidget*>(scope)}) {
            if (window->isVisible())
                window->raise();
        }
    });
    wireDuelWindows(*scope, *battle);
}

// The size limit is the user's setting as it is at each send. The tray's menu has the file items
// too, before "Settings...", so a user with the main window hidden reaches them.
void Instance::wireFiles()
{
    messenger_->files().setSizeLimit([settings = settings_.get()] { return settings->fileSizeLimit(); });
    form1_->offerFiles(fileChoices_);
    TransfersWindow* transfers = transfers_.get();
    connect(form1_.get(), &TForm1::transfersWanted, transfers, &TransfersWindow::bringUp);
    // A transfer shows in its conversation: an offer as its line and in the strip, with a notice
    // when the window is not in sight. Only a send begun where its conversation is not in sight
    // (the tray's menu, the window hidden) brings the list up, so the user sees it go.
    FileTransfers& files = messenger_->files();
    connect(&files, &FileTransfers::added, transfers, [this, &files, transfers](int id) {
        const TransferRow* row = files.row(id);
        if (row != nullptr && row->way == TransferRow::Way::Sending && !form1_->showsConversationWith(row->peer))
            transfers->bringUp();
    });
    QMenu& menu = tray_->menu();
    auto* sendFile = new QAction(QStringLiteral("Send file…"), &menu);
    sendFile->setObjectName(QStringLiteral("traySendFile"));
    connect(sendFile, &QAction::triggered, form1_.get(), &TForm1::SendFile1Click);
    auto* list = new QAction(QStringLiteral("File transfers…"), &menu);
    list->setObjectName(QStringLiteral("trayTransfers"));
    connect(list, &QAction::triggered, transfers, &TransfersWindow::bringUp);
    tray_->addItems({sendFile, list});
}

void wireDuelWindows(TForm2& scope, TForm3& battle)
{
    QObject::connect(&battle, &TForm3::scopeToShow, &scope, &TForm2::showWindow);
    QObject::connect(&battle, &TForm3::aimingChanged, &scope, &TForm2::setAimingVisible);
    QObject::connect(&scope, &TForm2::battleWindowToShowAgain, &battle, &TForm3::showWindow);
}

Instance::~Instance()
{
    if (thread_ != nullptr)
        thread_->finish(timeBounds::kLastWork);
}

void Instance::show()
{
    form1_->showForSignIn();
}

QString applicationTitleFor(const QString& executableFileName)
{
    const QString stem = executableFileName.section(QLatin1Char('.'), 0, 0);
    return stem.left(1) + stem.mid(1).toLower();
}

}  // namespace xuma
