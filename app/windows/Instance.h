#pragma once
// One running instance: its three windows, built in their fixed order and wired to each other.
// Nothing is global, so a test runs two instances in one process against one data folder.
#include <QObject>

#include <memory>
#include <string>

namespace xuma {

class Dialogs;
class DuelSession;
class ShareRunner;
class ShareThread;
class ShareWatcher;
class TForm1;
class TForm2;
class TForm3;
class Tray;
class UserSettings;

class Instance : public QObject {
    Q_OBJECT
public:
    // Where the file work runs: the program has a share thread with change notices; window
    // tests run each job at once on their own thread, so they need no waiting.
    enum class FileWork { OnShareThread, Immediate };

    Instance(const std::string& dataFolder, Dialogs& dialogs, const QString& applicationTitle,
             FileWork fileWork = FileWork::OnShareThread);
    // Ends the share thread. The close has already waited for the share, so what it has not
    // done by now is left behind.
    ~Instance() override;

    TForm1& form1() { return *form1_; }
    TForm2& form2() { return *form2_; }
    TForm3& form3() { return *form3_; }
    DuelSession& duelSession();
    UserSettings& settings() { return *settings_; }
    Tray& tray() { return *tray_; }

    // Only the main window is shown; the duel windows wait hidden.
    void show();

signals:
    void ended();

private:
    void wireDuel();

    // Declared first, so the windows go before the share they hand their work to.
    std::unique_ptr<ShareRunner> share_;
    ShareThread* thread_ = nullptr;  // share_ itself, when it is a thread
    std::unique_ptr<ShareWatcher> watcher_;
    std::unique_ptr<UserSettings> settings_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<Tray> tray_;  // last: it is wired to the main window
};

// The duel's two windows, wired to each other where only the view is concerned: the battle
// window brings the scope window up and has its sniper aim; the scope window brings the battle
// window back for the next volley. Starting and ending a duel reaches both from DuelSession.
void wireDuelWindows(TForm2& scope, TForm3& battle);

// The title of the task-bar entry and of error boxes before sign-in: the executable's file name
// up to its first dot, every letter after the first in lower case.
QString applicationTitleFor(const QString& executableFileName);

} // namespace xuma
