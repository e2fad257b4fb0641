// Files into the hand-over folder and out of it: no reader meets half a file, nothing damaged is
// ever saved, a cancel leaves nothing behind, and a share that fails for a while costs only the
// piece under way.
#include "FileTransfer.h"
#include "HandOverFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtCore/qtestsupport_core.h>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace xuma;

namespace {
// Small pieces, so that a file of well under a megabyte still takes several. The offsets and the
// limit in the tests are multiples of this.
constexpr std::int64_t kPiece = 64 * 1024;

// i * 131 alone repeats every 256 bytes, which would make all full pieces identical and hide one
// written in the wrong place. The slow i / 977 term makes them differ.
QByteArray someBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// The ASSERTs return from this helper only; the calling test goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, which never equals the content the tests compare
// with.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own temporary folder with a data folder and a source file in it, removed when
// the fixture is destroyed. The sender and the receiver share the one data folder, as two copies
// on a share would.
class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = here_.path() + QStringLiteral("/data/");
        ASSERT_TRUE(QDir().mkpath(data_));
        source_ = here_.path() + QStringLiteral("/report.pdf");
        // Ten full pieces and a rest of 123 bytes, 655483 in all, so each whole copy has eleven
        // pieces with a short one at the end.
        content_ = someBytes(10 * kPiece + 123);
        writeFile(source_, content_);
    }

    // pieceFails is asked with the offset of each piece, and true makes that piece fail. Several
    // tests return false throughout and use it only as a hook into the running copy. The pause of
    // 1 ms keeps retries from slowing the tests.
    TransferOptions options(std::function<bool(std::uint64_t)> pieceFails = {})
    {
        TransferOptions o;
        o.pieceBytes = kPiece;
        o.retryPause = std::chrono::milliseconds(1);
        o.pieceFails = std::move(pieceFails);
        return o;
    }

    // Makes a new control for each call; a test that has to cancel builds its own to hold on to.
    TransferOutcome send(TransferOptions o, std::uint64_t limit = kDefaultFileSizeLimit)
    {
        TransferControl control({}, std::move(o));
        return sendToHandOver(source_, data_, limit, control);
    }

    // Hidden files are listed too, so that a leftover cannot escape the checks for an empty
    // folder.
    QStringList handOverFiles() const { return QDir(handOver::folderIn(data_)).entryList(QDir::Files | QDir::Hidden); }
    QString handOverPath(const FileOffer& offer) const { return handOver::folderIn(data_) + offer.handOver; }
    // The "saved" folder is not made by SetUp; a test that saves has to create it first.
    QString destination() const { return here_.path() + QStringLiteral("/saved/report.pdf"); }

    QTemporaryDir here_;
    QString data_;
    QString source_;
    QByteArray content_;
};
}  // namespace

TEST_F(FileTransferTest, SentUnderATemporaryNameAndSavedWhole)
{
    // At every piece the folder holds the temporary alone: no file of the hand-over form yet.
    QStringList seen;
    // Runs in the middle of the copy and notes what another reader of the folder would find at
    // that moment.
    const TransferOutcome sent = send(options([&](std::uint64_t) {
        seen += handOverFiles();
        return false;
    }));
    ASSERT_EQ(sent.result, TransferOutcome::Result::Done) << sent.error.toStdString();
    for (const QString& file : seen)
        EXPECT_TRUE(handOver::isTemporary(file)) << file.toStdString();
    // Eleven pieces with exactly one file listed at each. The count also shows that the loop above
    // had something to check.
    EXPECT_EQ(seen.size(), 11);
    EXPECT_EQ(handOverFiles(), QStringList{sent.offer.handOver});
    EXPECT_EQ(sent.offer.name, QStringLiteral("report.pdf"));
    EXPECT_EQ(sent.offer.size, std::uint64_t(content_.size()));
    EXPECT_EQ(sent.offer.sha256Hex, QCryptographicHash::hash(content_, QCryptographicHash::Sha256).toHex());

    ASSERT_TRUE(QDir().mkpath(here_.path() + QStringLiteral("/saved")));
    TransferControl control({}, options());
    const TransferOutcome saved = saveFromHandOver(sent.offer, data_, destination(), control);
    ASSERT_EQ(saved.result, TransferOutcome::Result::Done) << saved.error.toStdString();
    EXPECT_EQ(readFile(destination()), content_);
    EXPECT_TRUE(handOverFiles().isEmpty()) << "removed once saved";
}

// A hand-over file that is not the offered one is reported and removed, and nothing is saved.
TEST_F(FileTransferTest, NothingDamagedIsSaved)
{
    // Each damage is done between sending and saving, and the error must name the matching reason.
    const struct {
        const char* what;
        std::function<void(const QString& path)> damage;
        const char* said;
    } cases[] = {
        {"missing", [](const QString& path) { QFile::remove(path); }, "no longer on the share"},
        {"short", [](const QString& path) { QFile(path).resize(100); }, "its size differs"},
        {"oversized",
         [](const QString& path) {
             QFile f(path);
             (void)f.open(QIODevice::Append);
             f.write("more");
         },
         "its size differs"},
        {"other content",
         [](const QString& path) {
             // ReadWrite keeps the rest of the file; WriteOnly alone would truncate it and turn
             // this into a case of differing size.
             QFile f(path);
             (void)f.open(QIODevice::ReadWrite);
             // The byte here is (0 + 335) & 0xFF = 79, the letter "O", so "X" really changes it.
             // The size stays the same and only the hash can tell.
             f.seek(5 * kPiece);
             f.write("X");
         },
         "its content differs"},
    };
    ASSERT_TRUE(QDir().mkpath(here_.path() + QStringLiteral("/saved")));
    for (const auto& c : cases) {
        // Sent anew for each case, because the failed save before it removed the hand-over file.
        const TransferOutcome sent = send(options());
        ASSERT_EQ(sent.result, TransferOutcome::Result::Done);
        c.damage(handOverPath(sent.offer));
        TransferControl control({}, options());
        const TransferOutcome saved = saveFromHandOver(sent.offer, data_, destination(), control);
        EXPECT_EQ(saved.result, TransferOutcome::Result::Failed) << c.what;
        EXPECT_TRUE(saved.error.contains(QLatin1String(c.said))) << c.what << ": " << saved.error.toStdString();
        EXPECT_TRUE(QDir(here_.path() + QStringLiteral("/saved")).isEmpty()) << c.what << ": nothing saved";
        EXPECT_TRUE(handOverFiles().isEmpty()) << c.what << ": removed";
    }
}

TEST_F(FileTransferTest, AFileAboveTheLimitIsRefused)
{
    // The limit is 655360 bytes, the "640.0 KB" of the message, and the file is 123 bytes above
    // it.
    const TransferOutcome sent = send(options(), 10 * kPiece);
    EXPECT_EQ(sent.result, TransferOutcome::Result::Failed);
    EXPECT_EQ(sent.error, QStringLiteral("The file is larger than the limit of 640.0 KB set in Settings."));
    EXPECT_TRUE(handOverFiles().isEmpty());
}

TEST_F(FileTransferTest, ACancelLeavesNothingBehind)
{
    // The hook has to exist before the control that takes it, so it reaches the control through
    // this pointer, filled in afterwards.
    TransferControl* sending = nullptr;
    TransferOptions o = options([&](std::uint64_t offset) {
        // Cancels at the fourth piece, when three are already written. Returning false keeps the
        // cancel apart from a failing piece.
        if (offset >= 3 * kPiece)
            sending->cancel();
        return false;
    });
    TransferControl control({}, o);
    sending = &control;
    EXPECT_EQ(sendToHandOver(source_, data_, kDefaultFileSizeLimit, control).result,
              TransferOutcome::Result::Cancelled);
    EXPECT_TRUE(handOverFiles().isEmpty());

    // A cancelled save keeps the hand-over file, to be saved another time.
    const TransferOutcome sent = send(options());
    ASSERT_TRUE(QDir().mkpath(here_.path() + QStringLiteral("/saved")));
    TransferControl saving({}, o);
    // Must be set before the save: the hook holds the pointer by reference, and with the old value
    // it would cancel the finished sending while the save ran to its end.
    sending = &saving;
    EXPECT_EQ(saveFromHandOver(sent.offer, data_, destination(), saving).result, TransferOutcome::Result::Cancelled);
    EXPECT_TRUE(QDir(here_.path() + QStringLiteral("/saved")).isEmpty());
    EXPECT_EQ(handOverFiles(), QStringList{sent.offer.handOver});
}

// The share fails a piece three times, then answers: the copy goes on from that piece, the ones
// before it kept, and the file arrives whole.
TEST_F(FileTransferTest, AFailingShareCostsOnlyThePieceUnderWay)
{
    std::vector<std::uint64_t> tried;
    int failures = 3;
    const TransferOutcome sent = send(options([&](std::uint64_t offset) {
        tried.push_back(offset);
        // The count falls only at this offset, as && stops earlier for the others: 3, 2 and 1 fail
        // the piece, then 0 lets it through.
        return offset == 4 * kPiece && failures-- > 0;
    }));
    ASSERT_EQ(sent.result, TransferOutcome::Result::Done) << sent.error.toStdString();
    EXPECT_EQ(std::count(tried.begin(), tried.end(), 0u), 1) << "no piece before the failure written again";
    // Three failed tries and the one that worked.
    EXPECT_EQ(std::count(tried.begin(), tried.end(), std::uint64_t(4 * kPiece)), 4);
    EXPECT_EQ(readFile(handOverPath(sent.offer)), content_);
    EXPECT_EQ(sent.offer.sha256Hex, QCryptographicHash::hash(content_, QCryptographicHash::Sha256).toHex());
}

TEST_F(FileTransferTest, AShareThatNeverAnswersIsGivenUp)
{
    // The first two pieces go through, so a partly written temporary exists that has to be removed
    // when the copy gives up.
    TransferOptions o = options([](std::uint64_t offset) { return offset >= 2 * kPiece; });
    // How long a failing piece is retried before the transfer ends; short here so that the test
    // does not wait long.
    o.patience = std::chrono::milliseconds(50);
    const TransferOutcome sent = send(o);
    EXPECT_EQ(sent.result, TransferOutcome::Result::Failed);
    EXPECT_TRUE(sent.error.startsWith(QLatin1String("The share did not answer"))) << sent.error.toStdString();
    EXPECT_TRUE(handOverFiles().isEmpty());
}

// On its own thread: progress comes, then the outcome, on the thread that started it.
TEST_F(FileTransferTest, RunsOnAThreadOfItsOwn)
{
    std::unique_ptr<FileTransfer> transfer(FileTransfer::sending(source_, data_, kDefaultFileSizeLimit, options()));
    std::vector<TransferProgress> progress;
    std::optional<TransferOutcome> outcome;
    // Connected without a receiver object, so the lambda runs on whichever thread emits. Nothing
    // guards progress and outcome, so the signals must come on the test's own thread.
    QObject::connect(transfer.get(), &FileTransfer::progressed,
                     [&](const TransferProgress& p) { progress.push_back(p); });
    QObject::connect(transfer.get(), &FileTransfer::finished, [&](const TransferOutcome& o) { outcome = o; });
    transfer->start();
    // Waits with the event loop running, which signals handed over from another thread need to
    // arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
    EXPECT_EQ(outcome->result, TransferOutcome::Result::Done);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().done, std::uint64_t(content_.size()));
    EXPECT_EQ(progress.back().total, std::uint64_t(content_.size()));
    EXPECT_FALSE(transfer->running());

    // Destroyed while it runs: it stops, and leaves nothing behind.
    TransferOptions slow = options([](std::uint64_t) {
        // Eleven pieces at 20 ms each take at least 220 ms, time enough to destroy the transfer
        // while it runs.
        QThread::msleep(20);
        return false;
    });
    std::unique_ptr<FileTransfer> dropped(FileTransfer::sending(source_, data_, kDefaultFileSizeLimit, slow));
    dropped->start();
    // Two files mean the finished one from above and the temporary of this transfer, so the copy
    // is known to be under way before it is dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handOverFiles().size() == 2; }, 30000));
    dropped.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return handOverFiles() == QStringList{outcome->offer.handOver}; }, 30000));
}
