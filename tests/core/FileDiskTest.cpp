// Files on a disk too small for them: the send and the save are refused with the room they need
// and the room there is, before a byte is copied, and leave nothing behind.
#include "FileTransfer.h"
#include "HandOverFolder.h"

#include "../support/SmallDisk.h"
#include "../support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace xuma {
namespace {

// 2 << 20 is 2,097,152 bytes, which the refusals below report as "2.0 MB".
constexpr qsizetype kFileBytes = 2 << 20;  // the disk holds half of it

class FilesOnASmallDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Where the small disk can't be set up, refused() holds the reason and the tests are
        // skipped instead of failing.
        if (!disk_.refused().empty())
            GTEST_SKIP() << disk_.refused();
        small_ = QString::fromStdString(disk_.path()) + QStringLiteral("/");
        roomy_ = QString::fromStdString(folder_.path());
    }

    static void writeFile(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(kFileBytes, 'x')), kFileBytes);
    }

    // The disk lies inside this folder, so folder_ must stay declared before disk_: it is then
    // built first and destroyed last.
    testing::TempFolder folder_;
    testing::SmallDisk disk_{folder_.path() + "disk", "1m"};
    QString small_;
    QString roomy_;
};

TEST_F(FilesOnASmallDisk, ASendTheShareHasNoRoomForIsRefusedBeforeItsCopy)
{
    writeFile(roomy_ + QStringLiteral("big.iso"));
    TransferControl control({}, {});
    const TransferOutcome sent =
        sendToHandOver(roomy_ + QStringLiteral("big.iso"), small_ + QStringLiteral("data/"), 1ull << 30, control);
    EXPECT_EQ(sent.result, TransferOutcome::Result::Failed);
    // Just the start is compared, because the free room named after it depends on the disk.
    EXPECT_TRUE(sent.error.startsWith(QStringLiteral("The share has not enough free space for this file (2.0 MB needed, ")))
        << sent.error.toStdString();
    // Hidden files count too, so a partial copy under a hidden name would be noticed.
    EXPECT_TRUE(QDir(handOver::folderIn(small_ + QStringLiteral("data/"))).isEmpty(QDir::Files | QDir::Hidden));
}

TEST_F(FilesOnASmallDisk, ASaveTheDiskHasNoRoomForIsRefusedAndTheFileStaysOffered)
{
    const QString data = roomy_ + QStringLiteral("data/");
    writeFile(roomy_ + QStringLiteral("big.iso"));
    TransferControl control({}, {});
    // This send stays on the roomy disk, so that the save is the first step to meet the small one.
    const TransferOutcome sent = sendToHandOver(roomy_ + QStringLiteral("big.iso"), data, 1ull << 30, control);
    ASSERT_EQ(sent.result, TransferOutcome::Result::Done) << sent.error.toStdString();

    const TransferOutcome saved = saveFromHandOver(sent.offer, data, small_ + QStringLiteral("big.iso"), control);
    EXPECT_EQ(saved.result, TransferOutcome::Result::Failed);
    EXPECT_TRUE(saved.error.startsWith(QStringLiteral("There is not enough free space here for this file (2.0 MB needed, ")))
        << saved.error.toStdString();
    EXPECT_TRUE(QDir(small_).isEmpty(QDir::Files | QDir::Hidden)) << "no part of it was written";
    EXPECT_TRUE(QFile::exists(handOver::folderIn(data) + sent.offer.handOver)) << "it can still be saved elsewhere";
}

// A disk that fills up while the copy runs (another program wrote to it after the check) ends
// the copy at once with its reason: waiting, as for a share that does not answer, changes nothing.
TEST_F(FilesOnASmallDisk, ADiskThatFillsUpDuringTheCopyEndsItAtOnce)
{
    const QString filler = small_ + QStringLiteral("filler");
    TransferOptions o;
    o.pieceBytes = 64 * 1024;
    o.patience = std::chrono::seconds(30);
    // Offset 65536 is where the second piece starts, so the disk fills after the check for room
    // has passed. Returning false means the hook itself fails no piece: the error has to come from
    // the real write. It refers to o and filler, which must outlive the copies.
    o.pieceFails = [&](std::uint64_t offset) {
        if (offset == std::uint64_t(o.pieceBytes)) {
            QFile file(filler);
            file.open(QIODevice::WriteOnly);
            // The flush is needed because QFile buffers: a write of 4096 bytes can succeed in
            // memory although the disk is full.
            while (file.write(QByteArray(4096, 'f')) == 4096 && file.flush()) {}
        }
        return false;
    };
    const struct {
        const char* what;
        QString from;
        QString to;
        QString error;
    } cases[] = {
        {"a send", roomy_ + QStringLiteral("half.iso"), small_ + QStringLiteral("data/"),
         QStringLiteral("The share has no room left for this file.")},
        {"a save", {}, small_ + QStringLiteral("half.iso"), QStringLiteral("There is no room left here for this file.")},
    };
    // A quarter of kFileBytes is 512 KB, or eight pieces: small enough for the empty disk, long
    // enough to be cut off midway.
    QFile half(roomy_ + QStringLiteral("half.iso"));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    ASSERT_EQ(half.write(QByteArray(kFileBytes / 4, 'h')), kFileBytes / 4);
    half.close();
    // Made without the options, so preparing the offer does not set off the filler.
    TransferControl plain({}, {});
    const TransferOutcome offered =
        sendToHandOver(roomy_ + QStringLiteral("half.iso"), roomy_ + QStringLiteral("data/"), 1ull << 30, plain);
    ASSERT_EQ(offered.result, TransferOutcome::Result::Done);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The filler of the case before would leave no room, and the next copy would be refused at
        // the start instead of breaking off midway.
        QFile::remove(filler);
        TransferControl control({}, o);
        const TransferOutcome outcome =
            c.from.isEmpty() ? saveFromHandOver(offered.offer, roomy_ + QStringLiteral("data/"), c.to, control)
                             : sendToHandOver(c.from, c.to, 1ull << 30, control);
        EXPECT_EQ(outcome.result, TransferOutcome::Result::Failed);
        EXPECT_EQ(outcome.error, c.error);
        // Finding the filler also proves that the hook ran. Folders are not listed, so what a send
        // leaves under data/ needs the separate check below.
        EXPECT_EQ(QDir(small_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("filler")})
            << "nothing of the copy is left";
        EXPECT_TRUE(QDir(handOver::folderIn(small_ + QStringLiteral("data/"))).isEmpty(QDir::Files | QDir::Hidden));
    }
}

}  // namespace
}  // namespace xuma
