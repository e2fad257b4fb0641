#include "Unit1.h"

#include "Controls.h"
#include "Dialogs.h"
#include "FileText.h"
#include "Limits.h"
#include "OnlineList.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace xuma {

TForm1::TForm1(Messenger& messenger, Dialogs& dialogs, QString applicationTitle)
    : messenger_(messenger), session_(messenger.session()), conversations_(messenger.conversations()),
      duel_(messenger.duel()), inbound_(messenger.inbound()), dialogs_(dialogs), startTitle_(applicationTitle),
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
    connect(ui.Button19, &QPushButton::clicked, this, &TForm1::Button19Click);
    connect(ui.Button20, &QPushButton::clicked, this, &TForm1::Button20Click);
    connect(ui.Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui.Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(ui.Timer, &QTimer::timeout, this, &TForm1::TimerTimer);
    closeDeadline_.setSingleShot(true);
    closeDeadline_.setInterval(timeBounds::kCloseDeadline);
    // The share has not answered the close: end all the same, still listed, as after a crash.
    connect(&closeDeadline_, &QTimer::timeout, this, &TForm1::finishClosing);
    wireSession();
    wireInbound();
    wireWindowCommands();
    wireConversations();
    wireInvitation();
}

void TForm1::wireSession()
{
    connect(&session_, &Session::onlineListChanged, this, &TForm1::showOnlineList);
    connect(&session_, &Session::shareAnswerChanged, this, &TForm1::showShareState);
    connect(&session_, &Session::signInRefused, this,
            [this] { dialogs_.warning(this, QStringLiteral("That name already exist!"), QStringLiteral("beuh!")); });
    connect(&session_, &Session::signInCompleted, this, &TForm1::completeSignIn);
    connect(&session_, &Session::waitingForDirectory, this, &TForm1::showDirectoryWait);
    connect(&session_, &Session::slotLost, this, &TForm1::slotLost);
    connect(&session_, &Session::signedOut, this, &TForm1::finishClosing);
    connect(&session_, &Session::resetDone, this, &TForm1::endProgram);
}

// The start-up layout; the messenger's start-up step follows once every window is there.
void TForm1::FormCreate()
{
    ui.Panel2->move(10, 10);
    ui.Panel3->move(ui.Panel3->x(), 10);
    outerWidth_ = kWideWidth;
    applyOuterWidth();
}

void TForm1::showForSignIn()
{
    show();
    // Qt selects a field's text only for a focus that comes from the keyboard.
    ui.nama1->setFocus();
    ui.nama1->selectAll();
}

// Every reading leaves no entry selected. The list is laid out again only when the directory or
// who of it runs changed: an unchanged directory of any size costs the window nothing. A
// directory far larger than any office is shown cut and reported once (OnlineListLimit).
void TForm1::showOnlineList()
{
    const store::Lines& lines = session_.online();
    const OnlineListLimit::Shown shown = listLimit_.take(lines.size());
    if (session_.onlineChanged()) {
        ui.combobox1->listModel().show(
            &lines, [this](int slot) { return session_.isRunning(slot); }, shown.rows, shown.hidden);
    } else {
        ui.combobox1->setCurrentRow(-1);
    }
    if (shown.reportDamage) {
        dialogs_.warning(this,
                         QStringLiteral("The user list is damaged: it has %1 lines. Only the first %2 are shown; "
                                        "the file is left as it is.")
                             .arg(lines.size())
                             .arg(limits::kOnlineListLines),
                         applicationTitle_);
    }
}

// One quiet note for as long as the share does not answer the timer work, with the time it
// stopped; it goes by itself when the share answers again.
void TForm1::showShareState()
{
    const auto since = session_.silentSince();
    ui.shareState->setVisible(since.has_value());
    if (!since)
        return;
    const auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(ShareHealth::Clock::now() - *since);
    const QString at = QDateTime::currentDateTime().addMSecs(-ago.count()).toString(QStringLiteral("HH:mm"));
    ui.shareState->setText(QStringLiteral("The shared folder does not answer since %1").arg(at));
}

void TForm1::Button20Click()
{
    messenger_.refresh(selectedName());
}

void TForm1::Timer1Timer()
{
    messenger_.refreshByTimer(selectedName());
}

// Sign-in claims a slot and creates the own inbox in one step under the directory's lock, so it
// either happens whole or not at all: no poll ever runs on a slot this instance does not hold.
// A second OK while the share has the first one does nothing.
void TForm1::Button19Click()
{
    session_.signIn(toFileText(ui.nama1->text()));
}

void TForm1::completeSignIn()
{
    const QString name = fromFileText(session_.name());
    ui.combobox1->setEnabled(true);
    ui.Timer->start();
    setWindowTitle(plainCaption(name));
    applicationTitle_ = name;
    ui.nama1->setText(name);  // the name as the files hold it
    ui.Panel3->hide();
    enableSend();  // a conversation kept from before a lost slot goes on under this name
    emit signInCompleted();
}

// A crowd signing in or out at once keeps the user list busy past a user's two seconds: the
// sign-in panel says that it waits, with a busy cursor. A close that waits so is answered by the
// share each time: its deadline, for a share that does not answer, starts again.
void TForm1::showDirectoryWait(bool waiting)
{
    if (waiting && closing_ && !ending_)
        closeDeadline_.start();
    if (waiting)
        ui.Panel3->setCursor(Qt::BusyCursor);
    else
        ui.Panel3->unsetCursor();
    ui.signInWait->setVisible(waiting);
}

// Somebody else holds the own slot, or the own name, by now: nothing more is taken from that
// inbox, and the user may sign in again without a restart. The conversations stay for reading,
// in sight beside the sign-in panel, and the draft stays in the message field, but nothing goes
// out until the new sign-in: a line sent now would carry no name. The keyboard goes to the name
// field, where Enter signs in.
void TForm1::slotLost()
{
    ui.Timer->stop();
    ui.combobox1->setEnabled(false);
    enableSend();
    setWindowTitle(QStringLiteral("X . U . M . A ."));
    applicationTitle_ = startTitle_;
    placeSignInPanelBeside();
    if (outerWidth_ != kWideWidth) {  // the panel is where the compact width cuts off
        outerWidth_ = kWideWidth;
        applyOuterWidth();
    }
    ui.Panel3->show();
    ui.Panel3->raise();
    ui.nama1->setFocus();
    ui.nama1->selectAll();
    emit signedOutElsewhere();
    dialogs_.warning(this,
                     QStringLiteral("You are no longer signed in: the user list was reset or your place in it "
                                    "was taken. Sign in again."),
                     applicationTitle_);
}

void TForm1::Button3Click()
{
    session_.reset();
}

// Sign-out, queued behind whatever the share still has to do. The window goes away at once;
// the program ends when the share has answered, or after the close deadline, still listed. A
// sign-out that fails is reported, and the program ends all the same: a close that the user
// cannot complete would leave only a kill, and a name left listed is a ghost its owner takes back.
void TForm1::FormCloseQuery()
{
    if (closing_ || ending_)
        return;
    duel_.leave();  // its refusal goes out before the sign-out, on the same share
    closing_ = true;
    hide();
    ui.Timer1->stop();
    ui.Timer->stop();
    closeDeadline_.start();
    session_.signOut();
}

void TForm1::finishClosing()
{
    if (ending_)
        return;
    closeDeadline_.stop();
    ending_ = true;
    ui.Timer1->stop();
    ui.Timer->stop();
    session_.stopWatching();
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

}  // namespace xuma
