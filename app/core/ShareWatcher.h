#pragma once
// Change notices for the own inbox and the user directory, so a record is delivered as soon as
// it lands instead of at the next poll. The notices come from the system (a local folder and
// Windows shares send them; Linux CIFS mounts do not, which is why the timers stay). Watching
// touches the share, so the watcher itself lives on the share thread; the signals arrive on the
// user-interface thread.
#include <QObject>
#include <QString>

#include <string>

namespace xuma {

class FileNotices;
class ShareThread;
class WorkerThread;

class ShareWatcher : public QObject {
    Q_OBJECT
public:
    // Destroy it before the share thread, which must be running.
    explicit ShareWatcher(ShareThread& share, QObject* parent = nullptr);
    ~ShareWatcher() override;

    // Watches these two files from now on, in place of any earlier pair. A file that cannot be
    // watched is left to the timers; calling again also watches a file that has come back since
    // it was removed (a reset makes the directory anew).
    void watch(const std::string& inboxPath, const std::string& directoryPath);
    // Watches nothing from now on, as after sign-out.
    void stop();

signals:
    // The file changed; what changed it may be this instance itself. A drain that empties the
    // inbox causes one notice, and the drain it starts finds the inbox empty and writes
    // nothing, so the round ends there.
    void inboxChanged();
    void directoryChanged();

private:
    void watchOnly(const QStringList& paths);
    void noticed(const QString& path);

    WorkerThread& thread_;
    FileNotices* notices_;  // lives on the share thread
    QString inbox_;
    QString directory_;
};

}  // namespace xuma
