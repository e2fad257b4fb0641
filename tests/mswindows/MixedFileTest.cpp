// A file handed over between xuma.exe under wine and the Linux program on one data folder: the
// Windows side copies it into the hand-over folder and offers it, the Linux side saves it, and the
// other way round; each save checks size and SHA-256, and leaves the hand-over folder empty. The
// Windows side is the files alone (FilePeer.cpp), the Linux side the same core in this process.
#include "WinePeerTest.h"

#include "FileOffer.h"
#include "FileText.h"
#include "FileTransfer.h"
#include "HandOverFolder.h"
#include "store/Inbox.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace xuma::testing {
namespace {

using store::Wait;

// Bytes that no copy of a small pattern would pass for, across several pieces of a copy.
std::string someBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 977) & 0xFF);
    return bytes;
}

std::string sha256Of(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

class MixedFile : public WinePeerTest {
protected:
    MixedFile() : WinePeerTest("xuma_file_peer.exe") {}

    QString dataFolder() const { return QString::fromStdString(folder); }
    bool handOverEmpty() const { return QDir(handOver::folderIn(dataFolder())).isEmpty(QDir::Files | QDir::Hidden); }
};

// What the peer prints: "offered" or "saved", size, hash, escaped name.
std::string told(const char* what, const std::string& bytes, const QString& name)
{
    return std::string(what) + ' ' + std::to_string(bytes.size()) + ' ' + sha256Of(bytes) + ' ' +
           QUrl::toPercentEncoding(name).toStdString() + '\n';
}

TEST_F(MixedFile, AFileSentFromWindowsIsSavedOnLinux)
{
    const auto tux = store::signIn(folder, "TUX", Wait::retry());
    ASSERT_FALSE(tux.refused);
    const std::string content = someBytes((9 << 20) + 13);  // more than two pieces of a copy
    writeBytes(temp.path() + "report.pdf", content);

    EXPECT_EQ(runPeer({"send", windowsPath(folder), "TUX", "WIN", windowsPath(temp.path() + "report.pdf")}),
              told("offered", content, QStringLiteral("report.pdf")));

    const store::Lines record = store::drainInbox(folder, tux.slot, Wait::retry());
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0], "WIN");
    const auto offer = parseOffer(record[1]);
    ASSERT_TRUE(offer) << record[1];
    const QString saved = QString::fromStdString(temp.path()) + QStringLiteral("saved.pdf");
    TransferControl control;
    const TransferOutcome outcome = saveFromHandOver(*offer, dataFolder(), saved, control);
    ASSERT_EQ(outcome.result, TransferOutcome::Result::Done) << outcome.error.toStdString();
    EXPECT_EQ(readBytes(saved.toStdString()), content);
    EXPECT_EQ(offer->sha256Hex.toStdString(), sha256Of(content));
    EXPECT_TRUE(handOverEmpty()) << "a saved file leaves the share";
}

// The name goes whole though the records' code page lacks it: the escaped form inside the offer.
TEST_F(MixedFile, AFileSentFromLinuxIsSavedOnWindowsWithItsNameWhole)
{
    const auto windows = store::signIn(folder, "WIN", Wait::retry());
    ASSERT_FALSE(windows.refused);
    const QString name = QStringLiteral(u"Отчёт 日本語.txt");
    const std::string content = someBytes((5 << 20) + 7);
    const QString source = QString::fromStdString(temp.path()) + name;
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(content));
    }
    TransferControl control;
    const TransferOutcome sent = sendToHandOver(source, dataFolder(), kDefaultFileSizeLimit, control);
    ASSERT_EQ(sent.result, TransferOutcome::Result::Done) << sent.error.toStdString();
    const std::string payload = formatOffer(sent.offer);
    ASSERT_NE(payload.find(" utf8:"), std::string::npos) << "the name travels escaped";
    ASSERT_EQ(store::sendRecord(folder, "WIN", "TUX", payload, Wait::retry()), windows.slot);

    const std::string saved = temp.path() + "saved.txt";
    EXPECT_EQ(runPeer({"save", windowsPath(folder), std::to_string(windows.slot), windowsPath(saved)}),
              told("saved", content, name));
    EXPECT_EQ(readBytes(saved), content);
    EXPECT_TRUE(handOverEmpty()) << "a saved file leaves the share";
}

}  // namespace
}  // namespace xuma::testing
