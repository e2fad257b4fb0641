#include "Unit1.h"

#include "Controls.h"
#include "Dialogs.h"
#include "FileText.h"
#include "ShareWatcher.h"
#include "store/DataFolder.h"
#include "store/UserDirectory.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <climits>

namespace xuma {

namespace {
const char* const kDesignCaption = "X . U . M . A .";
constexpr int kWideWidth = 720;
constexpr int kClientHeight = 221;
constexpr int kRefreshMs = 6000;
constexpr int kPollMs = 1000;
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

// A tick never waits for a busy file: the next tick comes soon. A change notice comes while its
// writer may still hold the file, and no second notice follows, so its drain or refresh waits a
// moment for the lock, on the share thread.
store::Wait timerWait(bool notice)
{
    return notice ? store::Wait{std::chrono::milliseconds(250)} : store::Wait::none();
}

template <typename T>
T* named(T* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QPushButton(caption, parent), name);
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

void TForm1::buildWindow()
{
    setWindowTitle(QString::fromLatin1(kDesignCaption));
    setFont(windowFont(11));
    move(202, 224);
    // Fixed border with system menu and minimize only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    buildMainPanel();
    Button3 = button(this, "Button3", QStringLiteral("ERROR!!! Please reset!!! (click here if there was an error)"));
    place(Button3, 8, 198, 297, 19);
    buildSignInPanel();
    buildInvitationBanner();
    Button5 = button(this, "Button5", QStringLiteral("HIDE"));
    place(Button5, 547, 192, 75, 20);
    SpinEdit1 = named(new QSpinBox(this), "SpinEdit1");
    SpinEdit1->setRange(INT_MIN, INT_MAX);  // minimum and maximum 0: no limits
    SpinEdit1->setValue(20);
    place(SpinEdit1, 624, 192, 41, 22);

    const QList<QWidget*> tabOrder{nama1, Button19, combobox1, Button20, Memo1, ListBox1, Edit1,  Send,     Edit2,
                                   gameOn, gameOff,  Button1,   Button3,  Button2, Button4,  Button5, SpinEdit1};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    Timer1.setInterval(kRefreshMs);
    Timer1.start();
    Timer.setInterval(kPollMs);
}

void TForm1::buildMainPanel()
{
    Panel2 = named(new Panel(this, palette().color(QPalette::Window)), "Panel2");
    place(Panel2, 10, 10, 687, 188);
    Label1 = named(new QLabel(QStringLiteral("Online Users:"), Panel2), "Label1");
    place(Label1, 529, 9, 80, 16);
    setControlFont(Label1, 13, Qt::black);
    autoSize(Label1);
    Label2 = named(new QLabel(QStringLiteral("Send Message to:                  Message:"), Panel2), "Label2");
    place(Label2, 3, 122, 186, 13);
    autoSize(Label2);
    combobox1 = named(new QListWidget(Panel2), "combobox1");
    place(combobox1, 520, 32, 153, 137);
    setControlFont(combobox1, 13, Qt::black);
    combobox1->setUniformItemSizes(true);
    combobox1->setEnabled(false);
    Button20 = button(Panel2, "Button20", QStringLiteral("refresh"));
    place(Button20, 617, 5, 64, 25);
    Memo1 = named(new QPlainTextEdit(Panel2), "Memo1");
    place(Memo1, 127, 8, 378, 105);
    setControlFont(Memo1, 13, Qt::black);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ListBox1 = named(new QListWidget(Panel2), "ListBox1");
    place(ListBox1, 8, 6, 113, 107);
    setControlFont(ListBox1, 13, Qt::black);
    Edit1 = named(new QLineEdit(Panel2), "Edit1");
    place(Edit1, 127, 136, 185, 24);
    setControlFont(Edit1, 13, Qt::black);
    Send = button(Panel2, "Send", QStringLiteral("Send"));
    place(Send, 320, 136, 75, 25);
    Send->setEnabled(false);
    Edit2 = named(new QLineEdit(Panel2), "Edit2");
    place(Edit2, 8, 136, 113, 24);
    setControlFont(Edit2, 13, Qt::black);
    Edit2->setReadOnly(true);
    RadioGroup1 = named(new QGroupBox(QStringLiteral("Game Invitation"), Panel2), "RadioGroup1");
    place(RadioGroup1, 408, 120, 89, 57);
    gameOn = named(new QRadioButton(QStringLiteral("ON"), RadioGroup1), "gameOn");
    place(gameOn, 8, 16, 70, 17);
    gameOff = named(new QRadioButton(QStringLiteral("OFF"), RadioGroup1), "gameOff");
    place(gameOff, 8, 34, 70, 17);
    gameOff->setChecked(true);
    Button1 = button(Panel2, "Button1", QStringLiteral(">>><<<"));
    place(Button1, 496, 152, 49, 25);
}

void TForm1::buildSignInPanel()
{
    Panel3 = named(new Panel(this, Qt::gray), "Panel3");
    place(Panel3, 8, 10, 513, 185);
    labell = named(new QLabel(QStringLiteral("Insert your name here:"), Panel3), "labell");
    place(labell, 161, 57, 159, 20);
    setControlFont(labell, 16, Qt::white);
    autoSize(labell);
    nama1 = named(new QLineEdit(QStringLiteral("NAMAKU"), Panel3), "nama1");
    place(nama1, 152, 76, 179, 28);
    setControlFont(nama1, 16);
    nama1->setValidator(new UpperCaseValidator(nama1));
    Button19 = button(Panel3, "Button19", QStringLiteral("OK"));
    place(Button19, 212, 117, 75, 25);
    setControlFont(Button19, 16);
    Button19->setDefault(true);
}

void TForm1::buildInvitationBanner()
{
    Panel1 = named(new Panel(this, Qt::red), "Panel1");
    Panel1->setCaption(QStringLiteral("Panel1"));
    place(Panel1, 87, 42, 426, 87);
    labelinvit = named(new QLabel(QStringLiteral("asdasdasdasd"), Panel1), "labelinvit");
    place(labelinvit, 8, 16, 409, 33);
    labelinvit->setAlignment(Qt::AlignCenter);
    setControlFont(labelinvit, 13, Qt::white);
    Button2 = button(Panel1, "Button2", QStringLiteral("Accept"));
    place(Button2, 80, 56, 75, 25);
    Button4 = button(Panel1, "Button4", QStringLiteral("Reject"));
    place(Button4, 256, 56, 75, 25);
    Panel1->hide();
}

void TForm1::wireEvents()
{
    connect(Button19, &QPushButton::clicked, this, &TForm1::Button19Click);
    // Enter in the name field presses the default button while the sign-in panel is up.
    connect(nama1, &QLineEdit::returnPressed, this, [this] {
        if (Button19->isVisibleTo(this) && Button19->isEnabled())
            Button19->click();
    });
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

// Timer work never waits for a busy file and never piles up: while a refresh is with the share,
// a tick skips, and a change notice asks for one more once it is done.
void TForm1::refreshByTimer(bool soon)
{
    auto job = [folder = dataFolder_, wait = timerWait(soon)] { return store::readDirectory(folder, wait); };
    auto done = [this](const store::Lines& lines) { refreshTicks_.run(errors(), [&] { setOnlineList(lines); }); };
    auto failed = [this](std::exception_ptr error) {
        refreshTicks_.run(errors(), [&] { std::rethrow_exception(error); });
    };
    if (soon)
        share_.runSoon(refreshFlight_, this, job, done, failed);
    else
        share_.runIfIdle(refreshFlight_, this, job, done, failed);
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

void TForm1::TimerTimer()
{
    drainByTimer(false);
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
    auto job = [folder = dataFolder_, slot = Tag, held = slotHeld_, wait = timerWait(soon)] {
        if (!held->load())
            return std::vector<store::MailRecord>();
        return store::parseRecords(store::drainInbox(folder, slot, wait));
    };
    auto done = [this](const std::vector<store::MailRecord>& records) {
        pollTicks_.run(errors(), [&] { dispatch(records); });
        if (!records.empty())
            emit recordsArrived(records);
    };
    auto failed = [this](std::exception_ptr error) {
        pollTicks_.run(errors(), [&] { std::rethrow_exception(error); });
    };
    if (soon)
        share_.runSoon(drainFlight_, this, job, done, failed);
    else
        share_.runIfIdle(drainFlight_, this, job, done, failed);
}

void TForm1::dispatch(const std::vector<store::MailRecord>& /*records*/)
{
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

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame is known only once the window system has placed the window.
    QTimer::singleShot(0, this, &TForm1::applyOuterWidth);
}

// A window manager puts its frame around the window after it is shown, and moves the window
// into it: only then is the frame's width known.
void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    applyOuterWidth();
}

// Widths are those of the whole window, frame included.
void TForm1::applyOuterWidth()
{
    const int frame = isVisible() ? frameGeometry().width() - geometry().width() : 0;
    setFixedSize(outerWidth_ - frame, kClientHeight);
}

} // namespace xuma
