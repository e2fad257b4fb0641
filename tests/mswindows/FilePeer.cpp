// A copy of xuma reduced to its files, for the mixed run of a file handed over: built for Windows
// and run under wine beside the Linux build on one data folder (tests/mswindows/MixedFileTest.cpp).
// It does one thing per run and prints what it did.
//
//   xuma_file_peer send FOLDER PEER SENDER FILE   copies FILE into the hand-over folder, offers it to PEER
//   xuma_file_peer save FOLDER SLOT DESTINATION   waits for an offer in the inbox of SLOT, saves it
//
// Either prints "offered" or "saved", then the size, the SHA-256 and the name as the offer carries
// it, in UTF-8 percent escapes so that the Linux side reads it whole.
#include "FileOffer.h"
#include "FileText.h"
#include "FileTransfer.h"
#include "store/Inbox.h"
#include "store/StoreError.h"
#include "StoreReads.h"
#include "ThreadEnd.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

using namespace xuma;

namespace {

// The longest a run may take: a broken hand-over must end in a failure, not a hang.
const auto kLimit = std::chrono::seconds(120);

void tell(const char* what, const FileOffer& offer)
{
    std::printf("%s %llu %s %s\n", what, static_cast<unsigned long long>(offer.size), offer.sha256Hex.constData(),
                QUrl::toPercentEncoding(offer.name).constData());
}

int failed(const QString& why)
{
    std::printf("error %s\n", why.toUtf8().constData());
    return 1;
}

int send(const QString& folder, const QString& peer, const QString& sender, const QString& file)
{
    TransferControl control;
    const TransferOutcome outcome = sendToHandOver(file, folder, kDefaultFileSizeLimit, control);
    if (outcome.result != TransferOutcome::Result::Done)
        return failed(outcome.error);
    try {
        if (store::sendRecord(toPathBytes(folder), peer.toStdString(), sender.toStdString(), formatOffer(outcome.offer),
                              store::Wait::retry()) < 0)
            return failed(QStringLiteral("%1 is not listed").arg(peer));
    } catch (const store::StoreError& e) {
        return failed(QString::fromLocal8Bit(e.what()));
    }
    tell("offered", outcome.offer);
    return 0;
}

// The first record that arrives in the slot's inbox, which must be an offer.
std::optional<FileOffer> awaitOffer(const std::string& folder, int slot)
{
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < end) {
        try {
            const store::Lines lines = store::drainInbox(folder, slot, store::Wait::tick());
            if (lines.size() >= 2)
                return parseOffer(lines[1]);
        } catch (const store::StoreError& e) {
            if (!e.busy())
                return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

int save(const QString& folder, int slot, const QString& destination)
{
    const std::optional<FileOffer> offer = awaitOffer(toPathBytes(folder), slot);
    if (!offer)
        return failed(QStringLiteral("no offer came"));
    TransferControl control;
    const TransferOutcome outcome = saveFromHandOver(*offer, folder, destination, control);
    if (outcome.result != TransferOutcome::Result::Done)
        return failed(outcome.error);
    tell("saved", outcome.offer);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The copy's hash runs on threads of their own, as in the program.
    xuma::destroyThreadLocalsBeforeTheirMemory();
#ifdef _WIN32
    // Lines end in LF, as the Linux side reads them.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QCoreApplication application(argc, argv);
    // Qt reads the command line in UTF-16 on Windows: paths outside the code page come whole.
    const QStringList args = QCoreApplication::arguments();
    const QString command = args.size() > 1 ? args[1] : QString();
    int result = 2;
    if (command == u"send" && args.size() == 6)
        result = send(args[2], args[3], args[4], args[5]);
    else if (command == u"save" && args.size() == 5)
        result = save(args[2], args[3].toInt(), args[4]);
    else
        std::fprintf(stderr, "usage: xuma_file_peer send|save ...\n");
    std::fflush(stdout);
    return result;
}
