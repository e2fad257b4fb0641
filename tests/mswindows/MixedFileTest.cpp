// A file handed over between xuma.exe under wine and the Linux program on one data folder: the
// Windows side copies it into the hand-over folder and offers it, the Linux side saves it, and the
// other way round; each save checks size and SHA-256, and leaves the hand-over folder empty. The
// Windows side is the files alone (FilePeer.cpp), the Linux side the same core in this process.
#include "UnderWine.h"
#include "Child.h"
#include "TempFolder.h"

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

// A Linux path as the Windows build under wine names it: on wine's drive Z:, the Linux root.
std::string windowsPath(const std::string& path)
{
    std::string out = "Z:" + path;
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out;
}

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

class MixedFile : public ::testing::Test {
protected:
    MixedFile() : folder(temp.path() + "data/") {}

    void SetUp() override
    {
        peer = windowsBuildFile("tests/mswindows/xuma_file_peer.exe");
        if (peer.empty() || !exists(peer))
            GTEST_SKIP() << "no xuma_file_peer.exe (./test --windows builds it and names its folder in XUMA_WINDOWS_BUILD)";
        if (std::system("command -v wine >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "wine is not installed";
        std::filesystem::create_directory(folder);
        store::resetDirectory(folder, Wait::retry());
    }

    // Runs the Windows peer to its end; its line of output, without what wine says of itself.
    std::string runPeer(const std::vector<std::string>& args)
    {
        const std::string log = temp.path() + "peer" + std::to_string(++runs) + ".log";
        std::vector<std::string> argv{"wine", peer};
        argv.insert(argv.end(), args.begin(), args.end());
        Child child;
        EXPECT_TRUE(child.start(argv, wineEnvironment(), log));
        int status = -1;
        EXPECT_TRUE(waitFor([&] { return (status = child.exited()) != -1; }, std::chrono::seconds(180)));
        const std::string output = readBytes(log);
        EXPECT_EQ(status, 0) << output;
        std::string told;
        std::size_t at = 0;
        while (at < output.size()) {
            const std::size_t end = output.find('\n', at);
            const std::string one = output.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
            if (!one.starts_with("wine: "))
                told += one;
            at = end == std::string::npos ? output.size() : end + 1;
        }
        return told;
    }

    QString dataFolder() const { return QString::fromStdString(folder); }
    bool handOverEmpty() const { return QDir(handOver::folderIn(dataFolder())).isEmpty(QDir::Files | QDir::Hidden); }

    TempFolder temp;
    std::string folder;
    std::string peer;
    int runs = 0;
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
