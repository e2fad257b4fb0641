#include "Unit1.h"

#include "Controls.h"
#include "Dialogs.h"
#include "FileText.h"
#include "ShareWatcher.h"
#include "store/DataFolder.h"
#include "store/UserDirectory.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace xuma {

namespace {
constexpr int kWideWidth = 720;
// The longest part of a directory line the online list shows. No name comes near it; a longer
// line (a damaged or hostile directory, megabytes on one line) would make every layout and
// paint of the list take seconds.
constexpr std::size_t kShownNameLength = 100;

// A line as the online list shows it: whole, or its beginning and "…" when it is too long.
QString shownName(const std::string& line)
{
    if (line.size() <= kShownNameLength)
        return fromFileText(line);
    return fromFileText(line.substr(0, kShownNameLength)) + QChar(0x2026);
}

} // namespace

TForm1::TForm1(std::string dataFolder, Dialogs& dialogs, QString applicationTitle, ShareRunner& share,
               ShareWatcher* watcher)
    : dataFolder_(std::move(dataFolder)), dialogs_(dialogs), share_(share), watcher_(watcher),
      applicationTitle_(std::move(applicationTitle))
{
    setObjectName(QStringLiteral("Form1"));
    buildWindow();
    wireEvents();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::wireEvents()
{
    connect(Button19, &QPushButton::clicked, this, &TForm1::Button19Click);
    connect(Button20, &QPushButton::clicked, this, &TForm1::Button20Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(&Timer, &QTimer::timeout, this, &TForm1::TimerTimer);
    closeDeadline.setSingleShot(true);
    closeDeadline.setInterval(kCloseDeadline);
    // The share has not answered the close: end all the same, still listed, as after a crash.
    connect(&closeDeadline, &QTimer::timeout, this, &TForm1::finishClosing);
    if (watcher_ != nullptr) {
        connect(watcher_, &ShareWatcher::inboxChanged, this, &TForm1::inboxChanged);
        connect(watcher_, &ShareWatcher::directoryChanged, this, &TForm1::directoryChanged);
    }
    wireWindowCommands();
    wireConversations();
    wireInvitation();
}

// Start-up step: the directory is read and written back in its proper form, which also brings
// up at once any trouble with the data folder.
void TForm1::FormCreate()
{
    Panel2->move(10, 10);
    Panel3->move(Panel3->x(), 10);
    outerWidth_ = kWideWidth;
    applyOuterWidth();
    struct Seen {
        store::Lines lines;  // filled as soon as it is read, so a failed write keeps it
        std::exception_ptr error;
    };
    share_.run(
        this,
        [folder = dataFolder_] {
            Seen seen;
            try {
                store::rewriteDirectory(folder, seen.lines, store::Wait::retry());
            } catch (...) {
                seen.error = std::current_exception();
            }
            return seen;
        },
        [this](const Seen& seen) {
            setOnlineList(seen.lines);
            if (seen.error)
                reportFailure(seen.error);
        },
        [this](std::exception_ptr error) { reportFailure(error); });
    if (watcher_ != nullptr)
        watcher_->watch({}, store::userDirectoryPath(dataFolder_));
}

QStringList TForm1::onlineList() const
{
    QStringList names;
    for (int i = 0; i < combobox1->count(); ++i)
        names << combobox1->item(i)->text();
    return names;
}

// Replacing the items leaves none of them selected.
void TForm1::setOnlineList(store::Lines lines)
{
    onlineBytes_ = std::move(lines);
    combobox1->clear();
    for (const std::string& line : onlineBytes_)
        combobox1->addItem(shownName(line));
    checkGamePeer();
}

void TForm1::reportFailure(std::exception_ptr error)
{
    runReported(errors(), [&] { std::rethrow_exception(error); });
}

void TForm1::refreshOnlineList(store::Wait wait)
{
    share_.run(
        this, [folder = dataFolder_, wait] { return store::readDirectory(folder, wait); },
        [this](const store::Lines& lines) { setOnlineList(lines); },
        [this](std::exception_ptr error) { reportFailure(error); });
}

void TForm1::Button20Click()
{
    refreshOnlineList(store::Wait::retry());
}

void TForm1::Timer1Timer()
{
    refreshByTimer(false);
}

void TForm1::directoryChanged()
{
    refreshByTimer(true);
}

// Timer work never piles up: while a job of its kind is with the share, a tick skips, and a
// change notice asks for one more once it is done. A busy file is waited for only briefly
// (Wait::tick).
template <typename Job, typename Apply>
void TForm1::runTimerWork(TimerWork& work, bool soon, Job job, Apply apply)
{
    auto done = [this, &work, apply = std::move(apply)](auto&& value) {
        work.ticks.run(errors(), [&] { apply(value); });
    };
    auto failed = [this, &work](std::exception_ptr error) {
        work.ticks.run(errors(), [&] { std::rethrow_exception(error); });
    };
    if (soon)
        share_.runSoon(work.flight, this, std::move(job), std::move(done), std::move(failed));
    else
        share_.runIfIdle(work.flight, this, std::move(job), std::move(done), std::move(failed));
}

void TForm1::refreshByTimer(bool soon)
{
    runTimerWork(
        refresh_, soon, [folder = dataFolder_] { return store::readDirectory(folder, store::Wait::tick()); },
        [this](const store::Lines& lines) { setOnlineList(lines); });
}

// Sign-in claims a slot and creates the own inbox in one step under the directory's lock, so it
// either happens whole or not at all: no poll ever runs on a slot this instance does not hold.
// A second OK while the share has the first one does nothing.
void TForm1::Button19Click()
{
    if (signedIn() || signingIn_)
        return;
    signingIn_ = true;
    const std::string name = toFileText(nama1->text());
    share_.run(
        this, [folder = dataFolder_, name] { return store::signIn(folder, name, store::Wait::retry()); },
        [this, name](const store::SignInResult& result) {
            signingIn_ = false;
            setOnlineList(result.directory);
            if (result.refused) {
                dialogs_.warning(this, QStringLiteral("That name already exist!"), QStringLiteral("beuh!"));
                return;
            }
            ownNameBytes_ = name;
            completeSignIn(fromFileText(name), result.slot);
        },
        [this](std::exception_ptr error) {
            signingIn_ = false;
            reportFailure(error);
        });
}

void TForm1::completeSignIn(const QString& name, int slot)
{
    combobox1->setEnabled(true);
    Timer.start();
    setWindowTitle(name);
    applicationTitle_ = name;
    nama1->setText(name);  // the name as the files hold it
    Tag = slot;
    Panel3->hide();
    emit signInCompleted();
    if (watcher_ != nullptr) {
        watcher_->watch(store::inboxPath(dataFolder_, slot), store::userDirectoryPath(dataFolder_));
        // A record that landed before the watch was in place sent no notice: this drain, queued
        // behind the watch, takes it at once rather than at the next tick.
        drainByTimer(true);
    }
}

void TForm1::inboxChanged()
{
    drainByTimer(true);
}

// The drain empties the inbox under its lock and hands out what it emptied; the records are
// dispatched here, in file order, once the share has answered.
void TForm1::drainByTimer(bool soon)
{
    if (!signedIn() || closing_)
        return;
    auto job = [folder = dataFolder_, slot = Tag, held = slotHeld_] {
        if (!held->load())
            return std::vector<store::MailRecord>();
        return store::parseRecords(store::drainInbox(folder, slot, store::Wait::tick()));
    };
    runTimerWork(drain_, soon, std::move(job), [this](const std::vector<store::MailRecord>& records) {
        dispatch(records);
        if (!records.empty())
            emit recordsArrived(records);
    });
}

// The reset ends the program only once the directory is empty: when it could not be written
// (folder or file not writable, another instance holding it), the user sees why and can try
// again, or sign out, when the file is free.
void TForm1::Button3Click()
{
    share_.run(
        this, [folder = dataFolder_] { store::resetDirectory(folder, store::Wait::retry()); },
        [this] {
            setOnlineList({});
            endProgram();
        },
        [this](std::exception_ptr error) { reportFailure(error); });
}

// Sign-out, queued behind whatever the share still has to do. The window goes away at once;
// the program ends when the share has answered, or after the close deadline, still listed.
void TForm1::FormCloseQuery()
{
    if (closing_ || ending_)
        return;
    leaveDuel();  // its refusal goes out before the sign-out, on the same share
    closing_ = true;
    hide();
    Timer1.stop();
    Timer.stop();
    closeDeadline.start();
    share_.run(
        this, [folder = dataFolder_, slot = Tag, name = ownNameBytes_, held = slotHeld_] {
            held->store(false);
            return store::signOut(folder, slot, name, store::Wait::retry());
        },
        [this](const store::Lines& lines) {
            setOnlineList(lines);
            finishClosing();
        },
        [this](std::exception_ptr error) { closeFailed(error); });
}

// A sign-out that failed is reported, and the program ends all the same: a close that the user
// cannot complete would leave only a kill, and a name left listed is what the reset is for.
void TForm1::closeFailed(std::exception_ptr error)
{
    if (!closing_ || ending_)
        return;
    closeDeadline.stop();
    reportFailure(error);
    finishClosing();
}

void TForm1::finishClosing()
{
    if (ending_)
        return;
    closeDeadline.stop();
    ending_ = true;
    Timer1.stop();
    Timer.stop();
    if (watcher_ != nullptr)
        watcher_->stop();
    emit ended();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The window only goes away here; the program ends with ended(), once signed out.
    event->ignore();
    if (!ending_)
        FormCloseQuery();
}

void TForm1::endProgram()
{
    finishClosing();
    hide();
}

} // namespace xuma
