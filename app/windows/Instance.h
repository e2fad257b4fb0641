#pragma once
// One running instance: the share runner, then the messenger, then the windows and the tray that
// show it, each built on what comes before it. Nothing is global, so a test runs two instances in
// one process against one data folder.
#include <QObject>

#include <memory>
#include <string>

namespace xuma {

class Dialogs;
class FileChoices;
class History;
class Messenger;
class ShareRunner;
class ShareThread;
class ShareWatcher;
class TForm1;
class TForm2;
class TForm3;
class TransfersWindow;
class Tray;
class UserSettings;

class Instance : public QObject {
    Q_OBJECT
public:
    // Where the file work runs: the program has a share thread with change notices; window
    // tests run each job at once on their own thread, so they need no waiting.
    enum class FileWork {
        OnShareThread,
        Immediate
    };

    // Files to send and where to save them are picked with `fileChoices` (which must outlive the
    // instance); none: the desktop's own dialogs.
    Instance(const std::string& dataFolder, Dialogs& dialogs, const QString& applicationTitle,
             FileWork fileWork = FileWork::OnShareThread, FileChoices* fileChoices = nullptr);
    // Ends the share thread. The close has already waited for the share, so what it has not
    // done by now is left behind.
    ~Instance() override;

    Messenger& messenger() { return *messenger_; }
    TForm1& form1() { return *form1_; }
    TForm2& form2() { return *form2_; }
    TForm3& form3() { return *form3_; }
    UserSettings& settings() { return *settings_; }
    // The local history, kept from the next sign-in on and shown in the main window; the
    // instance's settings turn it off and on. It must outlive the instance. Done once, before
    // sign-in.
    void setHistory(History* history);
    Tray& tray() { return *tray_; }
    TransfersWindow& transfers() { return *transfers_; }

    // Only the main window is shown; the duel windows wait hidden.
    void show();

signals:
    void ended();

private:
    void wireDuel();
    void wireFiles();

    // Declared first, so the windows go before the share they hand their work to.
    std::unique_ptr<ShareRunner> share_;
    ShareThread* thread_ = nullptr;  // share_ itself, when it is a thread
    std::unique_ptr<ShareWatcher> watcher_;
    std::unique_ptr<UserSettings> settings_;
    std::unique_ptr<FileChoices> desktopChoices_;  // when none was given
    FileChoices& fileChoices_;
    std::unique_ptr<Messenger> messenger_;  // before the windows that show it
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<TransfersWindow> transfers_;
    std::unique_ptr<Tray> tray_;  // last: it is wired to the main window
};

// The duel's two windows, wired to each other where only the view is concerned: the battle
// window brings the scope window up and has its sniper aim; the scope window brings the battle
// window back for the next volley. Starting and ending a duel reaches both from DuelSession.
void wireDuelWindows(TForm2& scope, TForm3& battle);

// The title of the task-bar entry and of error boxes before sign-in: the executable's file name
// up to its first dot, every letter after the first in lower case.
QString applicationTitleFor(const QString& executableFileName);

}  // namespace xuma
