// A file of M megabytes sent into the hand-over folder and saved out of it as the program does
// (FileTransfer's pieces, SHA-256 and all, on the calling thread), each timed beside `cp` of the
// same file to the same place: the program's copy as a share of the plain one.
#include "FileCopy.h"

#include "SimulatedShare.h"
#include "Table.h"

#include "FileTransfer.h"
#include "HandOverFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace xuma::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the work exactly once and drops whatever it returns, so the callers below store their
// outcome in a variable captured by reference. The steady clock keeps a change of the system time
// out of the figure.
template <typename Work>
double seconds(Work work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds the file from one block of 1 MiB written again and again, so memory use stays at a
// megabyte whatever the size asked for. A failed open or a short write gives false, which
// runFileCopy turns into exit code 2.
bool writeSource(const QString& path, int megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The i / 977 term shifts the pattern along the block; i * 131 alone would repeat every 256
    // bytes. For i = 977 the sum is 127987 + 1 = 127988, whose low byte is 244.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131 + i / 977) & 0xFF);
    for (int m = 0; m < megabytes; ++m) {
        // Only the first byte tells one megabyte from the next, and it comes round again after 256
        // of them.
        block[0] = char(m);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

bool plainCopy(const QString& from, const QString& to)
{
    const std::string command = "cp '" + from.toStdString() + "' '" + to.toStdString() + "'";
    return std::system(command.c_str()) == 0;
}

}  // namespace

// Exit code 2 means that the run could not be set up, 1 that the send or the save failed, 0 that
// both went through.
int runFileCopy(const FileCopyOptions& o, const std::string& folder)
{
    std::unique_ptr<testing::SimulatedShare> share;
    if (o.shareDelayUs >= 0) {
        if (std::string reason = testing::SimulatedShare::unavailable(); !reason.empty()) {
            std::fprintf(stderr, "copy: no simulated share: %s\n", reason.c_str());
            return 2;
        }
        testing::SimulatedShare::Options options;
        options.delay = std::chrono::microseconds(o.shareDelayUs);
        share = std::make_unique<testing::SimulatedShare>(folder, options);
        if (!share->mounted()) {
            std::fprintf(stderr, "copy: no simulated share: %s\n", share->error().c_str());
            return 2;
        }
    }
    const QString local = QString::fromStdString(folder) + QStringLiteral("local/");
    // Only the data folder goes through the simulated share; the source and the saved copies stay
    // in the plain folder. Each timed copy therefore crosses the share on one side only.
    const QString data = QString::fromStdString(share ? share->path() : folder) + QStringLiteral("data/");
    QDir().mkpath(local);
    QDir().mkpath(data);
    const QString source = local + QStringLiteral("source.bin");
    if (!writeSource(source, o.megabytes))
        return 2;
    // Widened before the shift, since 2048 MB is already 2147483648 bytes, one more than a 32-bit
    // int holds.
    const auto size = std::uint64_t(o.megabytes) << 20;

    // cp first each time, so both copies meet the source in the page cache alike.
    const QString beside = data + QStringLiteral("plain");
    const double cpIn = seconds([&] { plainCopy(source, beside); });
    TransferControl control;
    TransferOutcome sent;
    const double sendIn = seconds([&] { sent = sendToHandOver(source, data, size, control); });
    QFile::remove(beside);
    if (sent.result != TransferOutcome::Result::Done) {
        std::fprintf(stderr, "copy: the send failed: %s\n", qPrintable(sent.error));
        return 1;
    }
    // The second pair starts from the file that the send left in the hand-over folder, so cp and
    // the save read the same bytes from the same place.
    const QString handOverFile = handOver::folderIn(data) + sent.offer.handOver;
    const double cpOut = seconds([&] { plainCopy(handOverFile, local + QStringLiteral("plain")); });
    TransferOutcome saved;
    const double saveIn =
        seconds([&] { saved = saveFromHandOver(sent.offer, data, local + QStringLiteral("saved"), control); });
    // Judged by the reported outcome and the size on disk; the contents are not read back here.
    const bool whole =
        saved.result == TransferOutcome::Result::Done && QFileInfo(saved.savedPath).size() == qint64(size);
    if (!whole)
        std::fprintf(stderr, "copy: the save failed: %s\n", qPrintable(saved.error));
    QDir(local).removeRecursively();
    QDir(data).removeRecursively();

    const double mb = double(o.megabytes);
    // The shares are inverse ratios of the times: with cp at 2 s and the send at 4 s, the send
    // reaches 100 * 2 / 4 = 50 % of cp.
    printRow(o.header, {
                           {"run", share ? cell("copy, share %d us", o.shareDelayUs) : std::string("copy")},
                           {"MB", cell("%d", o.megabytes)},
                           {"cp in MB/s", cell("%.0f", mb / cpIn)},
                           {"send MB/s", cell("%.0f", mb / sendIn)},
                           {"send % of cp", cell("%.0f", 100 * cpIn / sendIn)},
                           {"cp out MB/s", cell("%.0f", mb / cpOut)},
                           {"save MB/s", cell("%.0f", mb / saveIn)},
                           {"save % of cp", cell("%.0f", 100 * cpOut / saveIn)},
                       });
    return whole ? 0 : 1;
}

}  // namespace xuma::bench
