// A file copied into the hand-over folder of a simulated share that stops answering mid-copy:
// hung, the copy waits and goes on; failing every request, it keeps the pieces written and
// resumes from there once the share answers again. Either way the file arrives whole.
#include "FileTransfer.h"
#include "HandOverFolder.h"

#include "SimulatedShare.h"
#include "TempFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using namespace xuma;
using xuma::testing::SimulatedShare;

namespace {
// A piece is 262144 bytes, so the 24 pieces make a file of 6 MiB.
constexpr std::int64_t kPiece = 256 * 1024;
constexpr int kPieces = 24;

class FileTransferOnShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = SimulatedShare::unavailable(); !reason.empty())
            GTEST_SKIP() << reason;
        share_ = std::make_unique<SimulatedShare>(backing_.path());
        // A fatal failure or a skip in SetUp keeps the test body from running, so the tests can
        // take the mount for granted.
        ASSERT_TRUE(share_->mounted()) << share_->error();
        content_ = QByteArray(kPieces * kPiece, Qt::Uninitialized);
        // i * 7 alone repeats every 256 bytes and would make all pieces alike. The i / 4099 term
        // shifts the pattern: piece 0 starts with 0, piece 1 with 63, so swapping them shows.
        for (qsizetype i = 0; i < content_.size(); ++i)
            content_[i] = char((i * 7 + i / 4099) & 0xFF);
        source_ = QString::fromStdString(local_.path()) + QStringLiteral("big.iso");
        QFile file(source_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content_), content_.size());
    }

    // Sends the file while the share has the outage from the eighth piece on; the offsets of the
    // pieces written, in order, and the outcome.
    TransferOutcome sendThrough(SimulatedShare::Outage outage, std::vector<std::uint64_t>& written)
    {
        TransferOptions options;
        options.pieceBytes = kPiece;
        // Short against the outage of 1500 ms: about 30 such pauses fit into it.
        options.retryPause = 50ms;
        // Used only to watch: it returns false for every offset, so any failure comes from the
        // share itself.
        options.pieceFails = [&](std::uint64_t offset) {
            // Compares with the previous entry, so it must run before the push_back. A retry of
            // offset 2097152 finds that same offset last in the list and does not start the outage
            // anew.
            if (offset == 8 * kPiece && written.empty() == false && written.back() != offset)
                share_->outage(outage, 1500ms);
            written.push_back(offset);
            return false;
        };
        bool waited = false;
        // One report of waiting is enough; later reports without it do not clear the flag.
        TransferControl control([&](const TransferProgress& p) { waited = waited || p.waitingForShare; }, options);
        TransferOutcome outcome =
            sendToHandOver(source_, QString::fromStdString(share_->path()), kDefaultFileSizeLimit, control);
        waitedForShare_ = waited;
        return outcome;
    }

    // Reads the arrived file from the backing folder, not through the mount. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void expectWhole(const TransferOutcome& outcome)
    {
        ASSERT_EQ(outcome.result, TransferOutcome::Result::Done) << outcome.error.toStdString();
        EXPECT_EQ(outcome.offer.sha256Hex, QCryptographicHash::hash(content_, QCryptographicHash::Sha256).toHex());
        QFile arrived(handOver::folderIn(QString::fromStdString(backing_.path())) + outcome.offer.handOver);
        ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
        EXPECT_EQ(arrived.readAll(), content_);
    }

    xuma::testing::TempFolder backing_;
    xuma::testing::TempFolder local_;
    // Declared after backing_, so it is destroyed before the folder it was built on.
    std::unique_ptr<SimulatedShare> share_;
    QByteArray content_;
    QString source_;
    bool waitedForShare_ = false;
};
}  // namespace

TEST_F(FileTransferOnShare, AHungShareHoldsTheCopyUntilItAnswers)
{
    std::vector<std::uint64_t> written;
    const auto began = std::chrono::steady_clock::now();
    const TransferOutcome outcome = sendThrough(SimulatedShare::Outage::Hang, written);
    expectWhole(outcome);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 1500ms) << "the outage did not hold the copy";
    // A retried piece would add its offset a second time and push the size past 24.
    EXPECT_EQ(written.size(), std::size_t(kPieces)) << "each piece written once";
}

TEST_F(FileTransferOnShare, AFailingShareKeepsThePiecesWrittenAndResumes)
{
    std::vector<std::uint64_t> written;
    const TransferOutcome outcome = sendThrough(SimulatedShare::Outage::Eio, written);
    expectWhole(outcome);
    EXPECT_TRUE(waitedForShare_) << "the share's failure was not noticed";
    // Only offset 0 is counted, since a piece caught by the outage may rightly appear more than
    // once.
    EXPECT_EQ(std::count(written.begin(), written.end(), 0u), 1) << "the copy began again from the start";
}
