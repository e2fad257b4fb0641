#pragma once
// The main window: sign-in, the online list, the conversations and the inbox poll's tick. It shows
// what the Messenger's parts report (the session, Inbound, the conversations and the duel), and
// forwards the user's clicks and its timers' ticks to them; its controls are its own, found by
// object name.
#include "Messenger.h"
#include "Reporting.h"
#include "TimeBounds.h"
#include "LongTimer.h"
#include "EarlierLines.h"
#include "FileText.h"
#include "OnlineListLimit.h"
#include "ShareThread.h"
#include "Session.h"
#include "store/Inbox.h"
#include "store/Lines.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QAction;
class QMenu;

namespace xuma {

class ConversationView;
class Dialogs;
class FileChoices;
class OnlineListView;
class History;
class HistorySearch;
class UserSettings;
class Panel;
class ShareWatcher;
class SpinField;
class TransfersList;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Shows the messenger, which must outlive the window; the messenger's start-up step comes
    // once the window is there to show what it brings.
    TForm1(Messenger& messenger, Dialogs& dialogs, QString applicationTitle);
    ~TForm1() override;

    // Sign-in state, as the session keeps it.
    QString ownName() const { return signedIn() ? fromFileText(session_.name()) : QString(); }
    const std::string& ownNameBytes() const { return session_.name(); }  // as the files hold it
    int ownSlot() const { return session_.slot(); }                      // the own slot, -1 when not signed in
    bool signedIn() const { return session_.signedIn(); }
    QString applicationTitle() const { return applicationTitle_; }
    // The user directory as last read, line for line and byte for byte: what every look-up of a
    // name or slot goes by, never the shown texts.
    const store::Lines& onlineBytes() const { return session_.online(); }

    // Outer width of the window, frame included: wide from start, the width toggle switches it
    // between the two.
    static constexpr int kWideWidth = 720;
    static constexpr int kCompactWidth = 526;
    int outerWidth() const { return outerWidth_; }
    // Where the conversation view lies in the main panel; a strip of files takes its foot.
    static constexpr QRect kConversationViewPlace{127, 8, 378, 105};

    // Shown at start, the keyboard in the name field, its whole text selected: typing a name
    // replaces "NAMAKU".
    void showForSignIn();

    // The timers' ticks, public so that a test drives them instead of waiting.
    void Timer2Timer();  // re-show tick
    void Timer1Timer();  // refresh every 6 seconds
    void TimerTimer();   // inbox poll every second (Inbound)
    // The user asked for the window (a click on the tray icon or on a notification): shown,
    // raised and given the keyboard. A HIDE under way is over: the re-show tick is back to the
    // period it has from start.
    void endHiding();
    // Visible and raised, where it was, below the duel's windows. It never takes the keyboard:
    // while another program has it, the window asks for attention as well (only that, when it is
    // minimised).
    void bringToFront();
    // The pop-up menu's header: "-" shows as a separator line, else the caption is shown.
    void setMenuHeader(const QString& caption);

    // The game switch, as a click on it: only while the user could click it (no banner, no duel).
    void setGameSwitch(bool on);
    // Whether the user sees the conversation with the peer: the window shown, not minimised, and
    // that conversation current.
    bool showsConversationWith(const std::string& peer) const;
    // Switches to the conversation with the peer, opened again when it was closed (a click on a
    // notification).
    void showConversationWith(const std::string& peer);
    // An item at the foot of the conversation list's menu, behind a separator of its own.
    QAction* addMenuItem(const QString& caption);
    // The messenger's local history, and the user's setting that turns it on and off: the
    // earlier lines, the search and clearing it. The settings must outlive the window. Done once,
    // before sign-in, after the messenger has its history.
    void showHistory(UserSettings* settings);
    HistorySearch* historySearch() const { return historySearch_; }
    // Files and the line to everyone, asked for through `choices`, which must outlive the window:
    // "Send file…" and "File transfers…" in the conversation list's menu, a file dropped on the
    // conversation view or the message field, "Send to everyone online…" in the online list's
    // menu. Done once.
    void offerFiles(FileChoices& choices);
    void SendFile1Click();  // pop-up "Send file…", also the tray's: a file to the current conversation's peer

    static std::uint32_t reshowPeriod() { return static_cast<std::uint32_t>(timeBounds::kReshowPeriod.count()); }

signals:
    // Signed in: the own slot and name are set, until the end or until signedOutElsewhere.
    void signInCompleted();
    // The own slot or name is somebody else's now: the sign-in panel is back.
    void signedOutElsewhere();
    // Another conversation is current, or none is.
    void currentConversationChanged();
    // The program is to end: signed out, or reset.
    void ended();
    // The main window has come up; the duel's windows go on top of it again.
    void broughtToFront();
    // Pop-up "File transfers…": the transfers list is wanted.
    void transfersWanted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Handlers, driven by the window's controls and events: tests click the control.
    void Button19Click();         // OK: sign in
    void Button20Click();         // refresh at once
    void Button3Click();          // reset
    void Close1Click();           // pop-up "Close": closes the selected conversation
    void combobox1DblClick();     // opens a conversation with the online list's entry, or switches to it
    void ListBox1Click();         // switches to the conversation chosen in the list
    void SendClick();             // sends the message field to the peer of the current conversation
    void Button2Click();          // banner "Accept": agrees to the duel with the game peer
    void Button4Click();          // banner "Reject": refuses the game peer, opens up to invitations
    void Playgame1Click();        // pop-up "Play game": invites the current peer
    void Button1Click();          // width toggle, kWideWidth / kCompactWidth outer
    void Button5Click();          // HIDE for the seconds of SpinEdit1
    void ClearHistory1Click();    // pop-up "Clear history…": forgets it, after a question
    void SendToEveryone1Click();  // online list's pop-up "Send to everyone online…"
    void FormCreate();            // start-up: the directory read and written back
    void FormCloseQuery();       // signs out, then ends the program; see closeEvent
    void Chat1Click();           // pop-up "Chat": the message field, its text selected
    void Buzz1Click();           // pop-up "Buzz": "buzz!!!" behind the message
    void SearchHistory1Click();  // pop-up "Search history…" and Ctrl+F: the search over the history
    // Opens the conversation with the peer, scrolled to the line of the history.
    void openAtHistoryLine(qint64 id, const QString& peer);
    // Enter where no control takes it: clicks the first default button that is visible and
    // enabled with all its panels (Send before OK), else does nothing.
    void clickDefaultButton();
    void sendFromMessageField();

    void buildWindow();
    void buildMainPanel();
    void buildSignInPanel();
    void buildShareState();
    void buildInvitationBanner();
    void placeSignInPanelBeside();
    void buildPopupMenu();
    void wireWindowCommands();
    void wireEvents();
    void wireSession();
    void showOnlineList();
    void showShareState();
    void completeSignIn();
    void showDirectoryWait(bool waiting);
    void slotLost();
    void finishClosing();
    void applyOuterWidth();
    void endProgram();
    void wireInbound();
    // What a slice or a local line added to the conversations.
    void showLinesAdded(const QStringList& shown);
    // The name of the online list's selected row; empty when none is selected.
    std::string selectedName() const;
    void wireConversations();
    void showCurrentConversation(const std::string& viewText);
    // Send works on the current conversation, under the own name: a conversation is read while
    // signed out and sent to once signed in again.
    void enableSend();
    void syncConversationList();
    void keepTypedSince(const QString& sent);
    void wireInvitation();
    void buildHistoryItems();
    // The earlier lines of the current conversation: the last ones, or the ones around the line
    // `at` of the history.
    void showEarlierLines(qint64 at = 0);
    void showOlderLines();
    void conversationClosed(const std::string& peer);
    void historySwitched();
    void historyFailed(const QString& why);
    History* history() const { return messenger_.history(); }
    void warnOffline();
    void showHandshake();
    void buildFileItems();
    // A drag of local files over the view or the message field, and their drop: true when taken.
    bool fileDragEvent(QObject* watched, QEvent* event);
    void sendFiles(const QStringList& paths);
    void buildConversationFiles();
    void fitConversationFiles();
    void showEveryoneProgress(std::size_t done, std::size_t total);
    void showEveryoneFinished(std::size_t delivered, std::size_t offline, std::size_t failed);

    // The controls and timers, each its object name's: tests and tools find them by that name,
    // as the user finds them on the screen.
    struct Ui {
        Panel* Panel2;              // main panel with the chat controls
        Panel* Panel3;              // sign-in panel
        Panel* Panel1;              // invitation banner, hidden
        QLabel* labell;             // "Insert your name here:"
        QLineEdit* nama1;           // name field, upper case
        QLabel* nama1Note;          // below OK, while the name holds characters that would go out as "?"
        QLabel* signInWait;         // below that, while a sign-in waits for a busy user list
        QPushButton* Button19;      // OK, signs in
        OnlineListView* combobox1;  // online list: row = slot, free slot = empty row
        QLabel* shareState;         // over the online list: since when the shared folder does not answer
        QPushButton* Button20;      // refresh
        QPushButton* Button3;       // reset
        QLabel* Label1;             // "Online Users:"
        QLabel* Label2;             // heading of the peer and message fields
        ConversationView* Memo1;    // conversation view
        QListWidget* ListBox1;      // conversation list
        QLineEdit* Edit1;           // message field
        QLabel* edit1Note;          // below it, while it holds characters that would go out as "?"
        QPushButton* Send;          // sends the message field
        QLineEdit* Edit2;           // peer of the current conversation
        QGroupBox* RadioGroup1;     // game switch "Game Invitation"
        QRadioButton* gameOn;       // item 0, "ON"
        QRadioButton* gameOff;      // item 1, "OFF"
        QPushButton* Button1;       // width toggle ">>><<<"
        QLabel* labelinvit;         // invitation text on the banner
        QPushButton* Button2;       // Accept
        QPushButton* Button4;       // Reject
        QPushButton* Button5;       // HIDE
        SpinField* SpinEdit1;       // seconds for HIDE, any text

        QMenu* PopupMenu1;         // pop-up menu of the conversation list
        QAction* hoho1;            // header: the selected conversation's peer and " menu:", disabled
        QAction* N1;               // separator
        QAction* Chat1;            // "Chat"
        QAction* Playgame1;        // "Play game"
        QAction* Buzz1;            // "Buzz"
        QAction* Close1;           // "Close"
        QAction* N2;               // separator
        QAction* SearchHistory1;   // "Search history…", also Ctrl+F
        QAction* ClearHistory1;    // "Clear history…"
        QLabel* historyNote;       // says so when this run goes on without history
        QAction* SendFile1;        // "Send file…", beside "Close"
        QAction* Transfers1;       // "File transfers…": the transfers list
        QScrollArea* conversationFiles;  // at the foot of the conversation view, while its peer has files to act on
        TransfersList* conversationFilesList;  // in it: the current peer's transfers, one line each
        QMenu* PopupMenu2;         // pop-up menu of the online list
        QAction* SendToEveryone1;  // "Send to everyone online…"
        QLabel* everyoneNote;      // at the foot: how far the line to everyone has come

        // Their periods are in TimeBounds.h.
        QTimer* Timer1;     // online-list refresh, running from start
        QTimer* Timer;      // inbox poll, from sign-in
        LongTimer* Timer2;  // re-show, from start; HIDE sets its period
    };

    Ui ui{};
    Messenger& messenger_;
    // The messenger's parts the window shows most.
    Session& session_;
    Conversations& conversations_;
    DuelSession& duel_;
    Inbound& inbound_;
    QTimer closeDeadline_;  // a close that the share has not answered ends the program anyway
    Dialogs& dialogs_;
    QString startTitle_;  // the application title before sign-in
    QString applicationTitle_;
    int outerWidth_ = kWideWidth;
    bool ending_ = false;        // closing without sign-out (reset) or already signed out
    bool closing_ = false;       // a sign-out for the close is with the share
    bool lineOnItsWay_ = false;  // the message field's line is with the share; Send waits for it
    OnlineListLimit listLimit_;
    UserSettings* settings_ = nullptr;
    HistorySearch* historySearch_ = nullptr;
    EarlierLines earlier_;  // the earlier lines in the view
    FileChoices* fileChoices_ = nullptr;
    QTimer* everyoneNoteEnd_ = nullptr;  // the note of the last line to everyone goes after a while
};

}  // namespace xuma
