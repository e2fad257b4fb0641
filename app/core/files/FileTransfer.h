#pragma once
// Copying a file into the hand-over folder and saving it out of it, in pieces, off the window
// thread and off the share thread: a 1 GB file on a slow share takes minutes, and a send or a
// sign-in must never wait behind it. Each transfer runs on a thread of its own, reports its
// progress, can be cancelled, and waits out a share that stops answering: the pieces written
// so far are kept, and the copy goes on from there when the share answers again. The hash is
// made on a second thread, beside the reads and writes, as it is the slowest part on a local disk.
#include "FileOffer.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace xuma {

// The default of the size limit in Settings.
inline constexpr std::uint64_t kDefaultFileSizeLimit = 1ull << 30;

struct TransferProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    double bytesPerSecond = 0;
    bool waitingForShare = false;  // the last piece failed: tried again until the share answers
};

struct TransferOutcome {
    enum class Result {
        Done,
        Cancelled,
        Failed
    };
    Result result = Result::Failed;
    QString error;      // for the user, when failed
    FileOffer offer;    // sending: what the record carries; saving: the offer saved
    QString savedPath;  // saving: where the file now is
};

struct TransferOptions {
    std::int64_t pieceBytes = 4 << 20;
    // How long a share that fails every try is waited for before the copy is given up.
    std::chrono::milliseconds patience{std::chrono::minutes(2)};
    std::chrono::milliseconds retryPause{500};
    // A test's fault: asked before each piece is written, with its offset; true makes that write
    // fail as a share that does not answer.
    std::function<bool(std::uint64_t offset)> pieceFails;
};

// What a copy on its way is told and tells: safe to use from two threads.
class TransferControl {
public:
    using Report = std::function<void(const TransferProgress&)>;
    explicit TransferControl(Report report = {}, TransferOptions options = {})
        : report_(std::move(report)), options_(std::move(options))
    {}

    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    const TransferOptions& options() const { return options_; }
    void tell(const TransferProgress& progress) const
    {
        if (report_)
            report_(progress);
    }

private:
    std::atomic<bool> cancelled_{false};
    Report report_;
    TransferOptions options_;
};

// Copies the file into the hand-over folder of the data folder (made when missing) under a
// temporary name, renamed when whole; refuses a file above the size limit and one the share has
// no room for. On success the outcome's offer is what the record to the peer carries.
TransferOutcome sendToHandOver(const QString& source, const QString& dataFolder, std::uint64_t sizeLimit,
                               TransferControl& control);

// Saves the offered file to the destination: checks its size before and its SHA-256 after the
// copy, written beside the destination under a temporary name and renamed when whole, then
// removes the hand-over file. A hand-over file that is missing, of another size or another content
// is reported, removed and never saved. A cancelled save keeps the hand-over file.
TransferOutcome saveFromHandOver(const FileOffer& offer, const QString& dataFolder, const QString& destination,
                                 TransferControl& control);

// One of the two on a thread of its own. Progress comes at most a few times a second; finished
// comes once. Destroying the transfer cancels it and does not wait for it.
class FileTransfer : public QObject {
    Q_OBJECT
public:
    static FileTransfer* sending(const QString& source, const QString& dataFolder, std::uint64_t sizeLimit,
                                 TransferOptions options = {}, QObject* parent = nullptr);
    static FileTransfer* saving(const FileOffer& offer, const QString& dataFolder, const QString& destination,
                                TransferOptions options = {}, QObject* parent = nullptr);
    ~FileTransfer() override;

    void start();
    void cancel();
    bool running() const { return running_; }

signals:
    void progressed(const xuma::TransferProgress& progress);
    void finished(const xuma::TransferOutcome& outcome);

private:
    struct Shared;
    using Work = std::function<TransferOutcome(TransferControl&)>;
    FileTransfer(Work work, TransferOptions options, QObject* parent);

    std::shared_ptr<Shared> shared_;
    Work work_;
    bool running_ = false;
};

}  // namespace xuma
