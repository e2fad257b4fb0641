#include "ShareWatcher.h"

#include "FileText.h"
#include "ShareThread.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QThread>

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
    : QObject(parent), share_(share), notices_(new FileNotices)
{
    connect(notices_, &FileNotices::changed, this, &ShareWatcher::noticed);
    // Whatever becomes of this object, the notices go with the thread they live on.
    connect(share.thread(), &QThread::finished, notices_, &QObject::deleteLater);
    notices_->moveToThread(share.thread());
}

ShareWatcher::~ShareWatcher()
{
    // Once the share thread was finished, the notices went with it (or will, with an abandoned
    // thread); before that they are deleted on their own thread.
    if (share_.running())
        notices_->deleteLater();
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
    if (!share_.running())
        return;
    QMetaObject::invokeMethod(notices_, [notices = notices_, paths] { notices->watchOnly(paths); },
                              Qt::QueuedConnection);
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

} // namespace xuma

#include "ShareWatcher.moc"
