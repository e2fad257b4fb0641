#include "ShareWatcher.h"

#include "FileText.h"
#include "ShareThread.h"

#include <QFile>
#include <QFileSystemWatcher>

namespace xuma {

// The part that lives on the share thread. The system watcher is made there too, on first use:
// it registers with the event loop of the thread it is made on.
class FileNotices : public QObject {
    Q_OBJECT
public:
    void watchOnly(const QStringList& paths)
    {
        if (watcher_ == nullptr) {
            watcher_ = new QFileSystemWatcher(this);
            connect(watcher_, &QFileSystemWatcher::fileChanged, this, &FileNotices::noticed);
        }
        wanted_ = paths;
        QStringList gone;
        for (const QString& path : watcher_->files()) {
            if (!wanted_.contains(path))
                gone << path;
        }
        if (!gone.isEmpty())
            watcher_->removePaths(gone);
        rearm();
    }

signals:
    void changed(const QString& path);

private:
    void noticed(const QString& path)
    {
        // A file that was removed drops out of the watcher; when it is already back, watch it
        // again at once.
        rearm();
        emit changed(path);
    }

    void rearm()
    {
        QStringList missing;
        for (const QString& path : wanted_) {
            if (!watcher_->files().contains(path) && QFile::exists(path))
                missing << path;
        }
        if (!missing.isEmpty())
            watcher_->addPaths(missing);
    }

    QFileSystemWatcher* watcher_ = nullptr;
    QStringList wanted_;
};

ShareWatcher::ShareWatcher(ShareThread& share, QObject* parent)
    : QObject(parent), thread_(share.worker()), notices_(new FileNotices)
{
    connect(notices_, &FileNotices::changed, this, &ShareWatcher::noticed);
    thread_.adopt(notices_);
}

ShareWatcher::~ShareWatcher()
{
    thread_.letGo(notices_);
}

void ShareWatcher::watch(const std::string& inboxPath, const std::string& directoryPath)
{
    inbox_ = fromPathBytes(inboxPath);
    directory_ = fromPathBytes(directoryPath);
    watchOnly({inbox_, directory_});
}

void ShareWatcher::stop()
{
    inbox_.clear();
    directory_.clear();
    watchOnly({});
}

void ShareWatcher::watchOnly(const QStringList& paths)
{
    // In the front lane, so that a notices object the owner lets go meanwhile is still there.
    thread_.post([notices = notices_, paths] { notices->watchOnly(paths); });
}

void ShareWatcher::noticed(const QString& path)
{
    if (path.isEmpty())
        return;
    if (path == inbox_)
        emit inboxChanged();
    else if (path == directory_)
        emit directoryChanged();
}

}  // namespace xuma

#include "ShareWatcher.moc"
