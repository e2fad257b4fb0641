#include "FileTransfer.h"

#include "HandOverFolder.h"
#include "Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

#include <future>
#include <mutex>

namespace xuma {

namespace {
using Result = TransferOutcome::Result;
using Clock = std::chrono::steady_clock;

// Progress goes to the window at most this often, however fast the pieces come.
constexpr std::chrono::milliseconds kReportEvery{200};
const QString kPartSuffix = QStringLiteral(".xuma-part");

TransferOutcome failed(const QString& error)
{
    TransferOutcome outcome;
    outcome.error = error;
    return outcome;
}

TransferOutcome ended(Result result)
{
    TransferOutcome outcome;
    outcome.result = result;
    return outcome;
}

// Room for the file where it is to go; a file system that does not say is taken at its word.
bool roomFor(const QString& folder, std::uint64_t size, QString& free)
{
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    free = sizeText(std::uint64_t(std::max<qint64>(available, 0)));
    return available < 0 || std::uint64_t(available) >= size;
}

// One copy of a file's bytes into another, piece by piece, hashed as written.
class PieceCopy {
public:
    PieceCopy(const QString& from, const QString& to, std::uint64_t expected, std::uint64_t most,
              TransferControl& control)
        : from_(from), to_(to), expected_(expected), most_(most), control_(control)
    {}

    enum class End {
        Whole,
        Cancelled,
        Unreadable,
        Unwritable,
        TooLarge,
        NoRoom,  // the disk the copy goes to is full: no waiting will change that
        GaveUp
    };

    // Both files are closed however the copy ends: Windows removes or renames no file that is
    // still open, so the hand-over file would outlive its save, or a refused temporary its send.
    End run()
    {
        const End end = copy();
        from_.close();
        to_.close();
        return end;
    }

    std::uint64_t done() const { return done_; }
    QByteArray sha256Hex()
    {
        waitForHash();
        return hash_.hex();
    }

private:
    End copy()
    {
        if (!from_.open(QIODevice::ReadOnly))
            return End::Unreadable;
        if (!to_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return End::Unwritable;
        lastGain_ = Clock::now();
        for (QByteArray& piece : pieces_)
            piece.resize(qsizetype(control_.options().pieceBytes));
        std::size_t next = 0;  // the buffer not being hashed
        while (!control_.cancelled()) {
            QByteArray& piece = pieces_[next];
            const qint64 read = from_.read(piece.data(), piece.size());
            if (read == 0)
                return finish();
            if (read > 0 && done_ + std::uint64_t(read) > most_)
                return End::TooLarge;
            if (read < 0 || !writePiece(QByteArrayView(piece.data(), read))) {
                if (diskFull())
                    return End::NoRoom;
                if (!resume())
                    return control_.cancelled() ? End::Cancelled : End::GaveUp;
                continue;
            }
            hashMeanwhile(QByteArrayView(piece.data(), read));
            next ^= 1;
            done_ += std::uint64_t(read);
            lastGain_ = Clock::now();
            report(false);
        }
        return End::Cancelled;
    }

    // The hash is as slow as a local disk's copy: a piece is hashed on a thread of its own while
    // the next one is read and written into the other buffer. Pieces are hashed in their order,
    // and a buffer is read into again only once its hash is done.
    void hashMeanwhile(QByteArrayView piece)
    {
        waitForHash();
        hashing_ = std::async(std::launch::async, [this, piece] { hash_.add(piece); });
    }

    void waitForHash()
    {
        if (hashing_.valid())
            hashing_.get();
    }

    bool writePiece(QByteArrayView bytes)
    {
        const auto& fails = control_.options().pieceFails;
        if (fails && fails(done_))
            return false;
        return to_.write(bytes.data(), bytes.size()) == bytes.size();
    }

    // Qt tells a full disk (ENOSPC, ERROR_DISK_FULL) as out of resources.
    bool diskFull() const { return to_.error() == QFileDevice::ResourceError; }

    End finish()
    {
        if (!to_.flush())
            return diskFull() ? End::NoRoom : End::Unwritable;
        to_.close();
        if (to_.error() != QFileDevice::NoError)
            return End::Unwritable;
        report(false);
        return End::Whole;
    }

    // After a failed piece: both files opened again and put back where the last whole piece
    // ended, the pieces before it kept, until the share answers or the patience runs out.
    bool resume()
    {
        from_.close();
        to_.close();
        while (!control_.cancelled() && Clock::now() - lastGain_ < control_.options().patience) {
            report(true);
            QThread::msleep(static_cast<unsigned long>(control_.options().retryPause.count()));
            if (reopen())
                return true;
            from_.close();
            to_.close();
        }
        return false;
    }

    bool reopen()
    {
        return from_.open(QIODevice::ReadOnly) && from_.seek(qint64(done_)) && to_.open(QIODevice::ReadWrite) &&
               to_.resize(qint64(done_)) && to_.seek(qint64(done_));
    }

    void report(bool waiting)
    {
        const auto now = Clock::now();
        if (!waiting && now - lastReport_ < kReportEvery && done_ != expected_)
            return;
        const double seconds = std::chrono::duration<double>(now - lastReport_).count();
        const double rate = reportedDone_ <= done_ && seconds > 0 ? double(done_ - reportedDone_) / seconds : 0;
        control_.tell({done_, expected_, rate, waiting});
        lastReport_ = now;
        reportedDone_ = done_;
    }

    QFile from_;
    QFile to_;
    std::uint64_t expected_;
    std::uint64_t most_;
    TransferControl& control_;
    Sha256 hash_;
    QByteArray pieces_[2];
    std::future<void> hashing_;  // after the buffers and the hash: it is waited for before they go
    std::uint64_t done_ = 0;
    Clock::time_point lastGain_;
    Clock::time_point lastReport_ = Clock::now();
    std::uint64_t reportedDone_ = 0;
};

QString gaveUpText(const TransferControl& control)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(control.options().patience).count();
    return QStringLiteral("The share did not answer for %1 seconds: the copy was given up.").arg(seconds);
}
}  // namespace

TransferOutcome sendToHandOver(const QString& source, const QString& dataFolder, std::uint64_t sizeLimit,
                               TransferControl& control)
{
    const QFileInfo file(source);
    if (!file.isFile() || !file.isReadable())
        return failed(QStringLiteral("The file %1 cannot be read.").arg(file.fileName()));
    const auto size = std::uint64_t(file.size());
    if (size > sizeLimit)
        return failed(
            QStringLiteral("The file is larger than the limit of %1 set in Settings.").arg(sizeText(sizeLimit)));
    const QString folder = handOver::folderIn(dataFolder);
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("The folder for files cannot be made on the share."));
    QString free;
    if (!roomFor(folder, size, free))
        return failed(QStringLiteral("The share has not enough free space for this file (%1 needed, %2 free).")
                          .arg(sizeText(size), free));
    const QString name = handOver::newName();
    const QString temporary = folder + handOver::temporaryFor(name);
    PieceCopy copy(source, temporary, size, sizeLimit, control);
    const PieceCopy::End end = copy.run();
    if (end != PieceCopy::End::Whole || !QFile::rename(temporary, folder + name)) {
        QFile::remove(temporary);
        switch (end) {
        case PieceCopy::End::Cancelled:
            return ended(Result::Cancelled);
        case PieceCopy::End::Unreadable:
            return failed(QStringLiteral("The file %1 cannot be read.").arg(file.fileName()));
        case PieceCopy::End::TooLarge:
            return failed(
                QStringLiteral("The file is larger than the limit of %1 set in Settings.").arg(sizeText(sizeLimit)));
        case PieceCopy::End::GaveUp:
            return failed(gaveUpText(control));
        case PieceCopy::End::NoRoom:
            return failed(QStringLiteral("The share has no room left for this file."));
        default:
            return failed(QStringLiteral("The file cannot be written to the share."));
        }
    }
    TransferOutcome outcome = ended(Result::Done);
    outcome.offer = {offerName(file.fileName()), copy.done(), copy.sha256Hex(), name};
    return outcome;
}

TransferOutcome saveFromHandOver(const FileOffer& offer, const QString& dataFolder, const QString& destination,
                                 TransferControl& control)
{
    if (!handOver::isName(offer.handOver))
        return failed(QStringLiteral("The offer names no file of the share."));
    const QString path = handOver::folderIn(dataFolder) + offer.handOver;
    const QFileInfo file(path);
    if (!file.exists() || file.isSymLink() || !file.isFile())
        return failed(QStringLiteral("The file is no longer on the share: it was saved, declined or has expired."));
    if (std::uint64_t(file.size()) != offer.size) {
        QFile::remove(path);
        return failed(
            QStringLiteral("The file on the share is not the one offered (its size differs): it was removed."));
    }
    QString free;
    if (!roomFor(QFileInfo(destination).absolutePath(), offer.size, free))
        return failed(QStringLiteral("There is not enough free space here for this file (%1 needed, %2 free).")
                          .arg(sizeText(offer.size), free));
    const QString temporary = destination + kPartSuffix;
    PieceCopy copy(path, temporary, offer.size, offer.size, control);
    const PieceCopy::End end = copy.run();
    const bool whole = end == PieceCopy::End::Whole && copy.done() == offer.size;
    if (!whole || copy.sha256Hex() != offer.sha256Hex) {
        QFile::remove(temporary);
        switch (end) {
        case PieceCopy::End::Cancelled:
            return ended(Result::Cancelled);
        case PieceCopy::End::Unwritable:
            return failed(QStringLiteral("The file cannot be written to %1.").arg(destination));
        case PieceCopy::End::GaveUp:
            return failed(gaveUpText(control));
        case PieceCopy::End::NoRoom:
            return failed(QStringLiteral("There is no room left here for this file."));
        case PieceCopy::End::Unreadable:
            return failed(QStringLiteral("The file is no longer on the share: it was saved, declined or has expired."));
        default:
            QFile::remove(path);
            return failed(
                QStringLiteral("The file on the share is not the one offered (its content differs): it was removed."));
        }
    }
    QFile::remove(destination);
    if (!QFile::rename(temporary, destination)) {
        QFile::remove(temporary);
        return failed(QStringLiteral("The file cannot be written to %1.").arg(destination));
    }
    QFile::remove(path);
    TransferOutcome outcome = ended(Result::Done);
    outcome.offer = offer;
    outcome.savedPath = destination;
    return outcome;
}

// What the transfer's thread shares with the transfer: the control, and the transfer itself
// while it lives, to post to.
struct FileTransfer::Shared {
    std::mutex mutex;
    FileTransfer* owner = nullptr;
    std::unique_ptr<TransferControl> control;

    // The call runs on the transfer's thread, unless the transfer is gone by then.
    void post(std::function<void(FileTransfer*)> call)
    {
        std::lock_guard lock(mutex);
        if (owner != nullptr)
            QMetaObject::invokeMethod(
                owner, [to = owner, call = std::move(call)] { call(to); }, Qt::QueuedConnection);
    }
};

FileTransfer::FileTransfer(Work work, TransferOptions options, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), work_(std::move(work))
{
    shared_->owner = this;
    std::weak_ptr<Shared> weak = shared_;
    shared_->control = std::make_unique<TransferControl>(
        [weak](const TransferProgress& progress) {
            if (auto shared = weak.lock())
                shared->post([progress](FileTransfer* owner) { emit owner->progressed(progress); });
        },
        std::move(options));
}

FileTransfer::~FileTransfer()
{
    std::lock_guard lock(shared_->mutex);
    shared_->owner = nullptr;
    shared_->control->cancel();
}

FileTransfer* FileTransfer::sending(const QString& source, const QString& dataFolder, std::uint64_t sizeLimit,
                                    TransferOptions options, QObject* parent)
{
    return new FileTransfer(
        [=](TransferControl& control) { return sendToHandOver(source, dataFolder, sizeLimit, control); },
        std::move(options), parent);
}

FileTransfer* FileTransfer::saving(const FileOffer& offer, const QString& dataFolder, const QString& destination,
                                   TransferOptions options, QObject* parent)
{
    return new FileTransfer(
        [=](TransferControl& control) { return saveFromHandOver(offer, dataFolder, destination, control); },
        std::move(options), parent);
}

void FileTransfer::start()
{
    if (running_ || !work_)
        return;
    running_ = true;
    // The thread holds the shared part, so a transfer destroyed meanwhile only stops it.
    QThread* thread = QThread::create([shared = shared_, work = std::exchange(work_, {})] {
        const TransferOutcome outcome = work(*shared->control);
        shared->post([outcome](FileTransfer* owner) {
            owner->running_ = false;
            emit owner->finished(outcome);
        });
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void FileTransfer::cancel()
{
    shared_->control->cancel();
}

}  // namespace xuma
