// The store as a Windows build uses it, checked with the system's own calls beside it: the lock
// byte and the liveness bytes with LockFileEx, wide-character paths, error texts, whole-file
// rewrites, and what a share or another Windows program may do to the files.
#include "StoreTest.h"
#include "Wide.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/LockedFile.h"
#include "store/SystemFile.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace xuma::store::test {
namespace {

using xuma::testing::wide;

// Writes a file as another program would, past the store.
void putFile(const std::string& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// The first bytes of a file and its size, read past the store.
std::string head(const std::string& path, std::uint64_t* size = nullptr)
{
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "<missing>";
    char buf[64];
    DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    LARGE_INTEGER s{};
    GetFileSizeEx(h, &s);
    if (size)
        *size = static_cast<std::uint64_t>(s.QuadPart);
    CloseHandle(h);
    return std::string(buf, got);
}

bool existsAt(const std::string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void makeFolder(const std::string& path)
{
    ASSERT_TRUE(CreateDirectoryW(wide(path).c_str(), nullptr)) << path;
}

// The error text a call throws, empty when it throws none.
template <class F>
std::string errorOf(F f, bool* busy = nullptr)
{
    try {
        f();
    } catch (const StoreError& e) {
        if (busy)
            *busy = e.busy();
        return e.what();
    }
    return "";
}

}  // namespace

// A size query that fails on demand. The store calls GetFileSizeEx through its import pointer;
// defining that pointer here puts this function in its place, and the real one is called
// otherwise. A share that drops the connection fails the query just so.
namespace {
std::atomic<bool> sizeQueryFails{false};
BOOL WINAPI sizeOrFailure(HANDLE file, PLARGE_INTEGER size)
{
    static const auto real = reinterpret_cast<BOOL(WINAPI*)(HANDLE, PLARGE_INTEGER)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFileSizeEx")));
    if (sizeQueryFails) {
        SetLastError(ERROR_NETNAME_DELETED);
        return FALSE;
    }
    return real(file, size);
}
}  // namespace
}  // namespace xuma::store::test

extern "C" {
BOOL(WINAPI* __imp_GetFileSizeEx)(HANDLE, PLARGE_INTEGER) = xuma::store::test::sizeOrFailure;
}

namespace xuma::store::test {

class WindowsStoreTest : public StoreTest {
protected:
    void TearDown() override
    {
        sizeQueryFails = false;
        testHooks::closeFails = nullptr;
        testHooks::beforeOpen = nullptr;
        StoreTest::TearDown();
    }
};

// The Windows paths the program meets: a drive, a share by its server name, forward slashes.
TEST(WindowsDataFolder, IsBesideTheExecutable)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\CHAT\\xuma.exe", "C:\\CHAT\\data\\"},
        {"\\\\server\\office\\chat\\xuma.exe", "\\\\server\\office\\chat\\data\\"},
        {"C:/CHAT/xuma.exe", "C:/CHAT/data\\"},
        {"X:\\xuma.exe", "X:\\data\\"},
    };
    for (const auto& [executable, folder] : cases)
        EXPECT_EQ(dataFolderBeside(executable), folder) << executable;
    EXPECT_EQ(userDirectoryPath("X:\\data\\"), "X:\\data\\-1");
    EXPECT_EQ(inboxPath("X:\\data\\", 12), "X:\\data\\12");
}

TEST_F(WindowsStoreTest, SignInChatAndSignOut)
{
    resetDirectory(folder_, Wait::retry());
    EXPECT_TRUE(readDirectory(folder_, Wait::none()).empty());
    auto a = signIn(folder_, "ALICE", Wait::retry());
    EXPECT_FALSE(a.refused);
    EXPECT_EQ(a.slot, 0);
    auto b = signIn(folder_, "BOB", Wait::retry());
    EXPECT_EQ(b.slot, 1);
    EXPECT_TRUE(signIn(folder_, "bob", Wait::retry()).refused);
    appendRecord(folder_, 1, "ALICE", "hello", Wait::retry());
    appendRecord(folder_, 1, "ALICE", "=7", Wait::retry());
    EXPECT_EQ(drainInbox(folder_, 1, Wait::none()), (Lines{"ALICE", "hello", "ALICE", "=7"}));
    EXPECT_EQ(head(inboxPath(folder_, 1)), "");
    EXPECT_TRUE(drainInbox(folder_, 1, Wait::none()).empty());
    EXPECT_EQ(signOut(folder_, 0, "ALICE", Wait::retry()), (Lines{"", "BOB"}));
    EXPECT_EQ(readLines(userDirectoryPath(folder_), Wait::none()), (Lines{"", "BOB"}));
}

TEST_F(WindowsStoreTest, MissingFilesAndFoldersGiveTheErrorTexts)
{
    EXPECT_EQ(errorOf([&] { appendRecord(folder_, 7, "A", "b", Wait::none()); }), "Cannot open file " + folder_ + "7");
    EXPECT_EQ(errorOf([&] { readDirectory(root_ + "\\nowhere\\", Wait::none()); }),
              "Cannot open file " + root_ + "\\nowhere\\-1");
}

TEST_F(WindowsStoreTest, AHeldLockIsBusyForWritersAndReaders)
{
    resetDirectory(folder_, Wait::retry());
    ASSERT_FALSE(signIn(folder_, "ALICE", Wait::retry()).refused);
    const std::string inbox = inboxPath(folder_, 0);
    {
        LockedFile held(inbox, LockedFile::Access::Modify, Wait::none());
        bool busy = false;
        EXPECT_EQ(errorOf([&] { drainInbox(folder_, 0, Wait::none()); }, &busy), "Cannot open file " + inbox);
        EXPECT_TRUE(busy);
        busy = false;
        EXPECT_EQ(errorOf([&] { appendRecord(folder_, 0, "X", "y", Wait::none()); }, &busy),
                  "Cannot open file " + inbox);
        EXPECT_TRUE(busy);
        busy = false;
        errorOf([&] { readLines(inbox, Wait::none()); }, &busy);
        EXPECT_TRUE(busy);
    }
    appendRecord(folder_, 0, "X", "y", Wait::none());
    EXPECT_EQ(drainInbox(folder_, 0, Wait::none()), (Lines{"X", "y"}));
}

// A writer that meets the lock keeps trying for its patience and gets in when the holder lets go.
TEST_F(WindowsStoreTest, AWriterWaitsForTheHolder)
{
    resetDirectory(folder_, Wait::retry());
    ASSERT_FALSE(signIn(folder_, "ALICE", Wait::retry()).refused);
    const std::string inbox = inboxPath(folder_, 0);
    auto held = std::make_unique<LockedFile>(inbox, LockedFile::Access::Modify, Wait::none());
    static std::atomic<bool> started;
    started = false;
    testHooks::beforeOpen = [](const std::string&) { started = true; };
    std::thread release([&] {
        while (!started)
            std::this_thread::yield();
        held.reset();
    });
    EXPECT_EQ(errorOf([&] { appendRecord(folder_, 0, "ALICE", "late", Wait::retry()); }), "");
    release.join();
    testHooks::beforeOpen = nullptr;
    EXPECT_EQ(drainInbox(folder_, 0, Wait::none()), (Lines{"ALICE", "late"}));
}

TEST_F(WindowsStoreTest, ReadersShareAndDataStaysReadableUnderTheLock)
{
    const std::string directory = userDirectoryPath(folder_);
    writeLines(directory, {"", "BOB"}, Wait::none());
    {
        LockedFile reader(directory, LockedFile::Access::Read, Wait::none());
        EXPECT_EQ(readLines(directory, Wait::none()), (Lines{"", "BOB"}));
    }
    // A shorter rewrite leaves nothing of the old tail.
    writeLines(directory, {"LONGNAME1", "LONGNAME2"}, Wait::none());
    writeLines(directory, {"A"}, Wait::none());
    EXPECT_EQ(readLines(directory, Wait::none()), (Lines{"A"}));
    EXPECT_EQ(head(directory), "A\r\n");
    // Only the lock byte is locked: another program reads the data while the lock is held.
    LockedFile held(directory, LockedFile::Access::Modify, Wait::none());
    HANDLE h = CreateFileW(wide(directory).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[16];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &got, nullptr));
    EXPECT_EQ(got, 3u);
    CloseHandle(h);
}

// A size the system cannot tell is never taken for 0: an append would write over the records
// that wait, a drain would lose them.
TEST_F(WindowsStoreTest, ASizeTheSystemCannotTellIsNeverZero)
{
    const std::string inbox = inboxPath(folder_, 2);
    putFile(inbox, "ALICE\r\nwaiting\r\n");
    sizeQueryFails = true;
    EXPECT_EQ(errorOf([&] {
                  LockedFile file(inbox, LockedFile::Access::Modify, Wait::none());
                  file.append("BOB\r\nover\r\n");
              }),
              "Cannot create file " + inbox);
    EXPECT_EQ(errorOf([&] {
                  LockedFile file(inbox, LockedFile::Access::Modify, Wait::none());
                  file.replaceAll("BOB\r\n");
              }),
              "Cannot create file " + inbox);
    EXPECT_EQ(errorOf([&] { drainInbox(folder_, 2, Wait::none()); }), "Cannot open file " + inbox);
    EXPECT_EQ(errorOf([&] { appendRecord(folder_, 2, "BOB", "x", Wait::none()); }), "Cannot open file " + inbox);
    sizeQueryFails = false;
    EXPECT_EQ(head(inbox), "ALICE\r\nwaiting\r\n");
    EXPECT_EQ(drainInbox(folder_, 2, Wait::none()), (Lines{"ALICE", "waiting"}));
}

// A data folder whose name lies outside the ANSI code page (Cyrillic here, not in Windows-1252):
// the store's UTF-8 path reaches the very folder, not a name mangled on the way.
TEST_F(WindowsStoreTest, AFolderNameOutsideTheCodePage)
{
    const std::string named = root_ + "\\\xD1\x87\xD0\xB0\xD1\x82\\";  // "чат"
    makeFolder(named);
    const std::string other = named + "data\\";
    makeFolder(other);
    resetDirectory(other, Wait::retry());
    EXPECT_TRUE(existsAt(userDirectoryPath(other)));
    auto z = signIn(other, "ZOE", Wait::retry());
    EXPECT_FALSE(z.refused);
    EXPECT_EQ(z.slot, 0);
    EXPECT_TRUE(existsAt(inboxPath(other, 0)));
    appendRecord(other, 0, "ZOE", "privet", Wait::retry());
    EXPECT_EQ(head(inboxPath(other, 0)), "ZOE\r\nprivet\r\n");
    EXPECT_EQ(drainInbox(other, 0, Wait::none()), (Lines{"ZOE", "privet"}));
    EXPECT_EQ(errorOf([&] { drainInbox(other, 5, Wait::none()); }), "Cannot open file " + other + "5");
    // Bytes that are not UTF-8, and a NUL that would end the name early, open nothing.
    const std::string bad = other + "\xFF";
    EXPECT_EQ(errorOf([&] { writeLines(bad, {"X"}, Wait::none()); }), "Cannot create file " + bad);
    const std::string cut = other + std::string("6\0x", 3);
    // The message is read as C text, so it ends at the NUL too.
    EXPECT_EQ(errorOf([&] { writeLines(cut, {"X"}, Wait::none()); }), "Cannot create file " + other + "6");
    EXPECT_FALSE(existsAt(other + "6"));
}

// A write that the system reports as failed only at close is the write's failure; a read is not
// failed by it, the lock goes with the handle, and a close left to the destructor (an operation
// already failing) stays quiet.
namespace {
std::string failingClose;
}

TEST_F(WindowsStoreTest, AFailedCloseFailsTheWriteOnly)
{
    resetDirectory(folder_, Wait::retry());
    ASSERT_FALSE(signIn(folder_, "ALICE", Wait::retry()).refused);
    ASSERT_FALSE(signIn(folder_, "BOB", Wait::retry()).refused);
    const std::string inbox = inboxPath(folder_, 1);
    testHooks::closeFails = [](const std::string& path) { return path == failingClose; };
    failingClose = inbox;
    EXPECT_EQ(errorOf([&] { appendRecord(folder_, 1, "ALICE", "lost?", Wait::none()); }),
              "Cannot create file " + inbox);
    EXPECT_EQ(errorOf([&] { writeLines(inbox, {"A"}, Wait::none()); }), "Cannot create file " + inbox);
    EXPECT_EQ(errorOf([&] {
                  LockedFile file(inbox, LockedFile::Access::Read, Wait::none());
                  file.readAll();
                  file.close();
              }),
              "");
    EXPECT_EQ(errorOf([&] {
                  LockedFile file(inbox, LockedFile::Access::Modify, Wait::none());
                  file.append("B\r\nb\r\n");
              }),
              "");
    EXPECT_EQ(errorOf([&] { LockedFile again(inbox, LockedFile::Access::Modify, Wait::none()); }), "");
    failingClose = userDirectoryPath(folder_);
    EXPECT_EQ(errorOf([&] { signIn(folder_, "CAROL", Wait::none()); }), "Cannot create file " + failingClose);
    testHooks::closeFails = nullptr;
    drainInbox(folder_, 1, Wait::none());
    EXPECT_FALSE(signIn(folder_, "DAVE", Wait::none()).refused);
}

// A link in the data folder is never followed: it could point anywhere, say into someone's home.
TEST_F(WindowsStoreTest, ALinkIsNeverFollowed)
{
    const std::string outside = root_ + "\\outside.txt";
    putFile(outside, "PRIVATE\r\n");
    const std::string link = inboxPath(folder_, 3);
    CreateSymbolicLinkW(wide(link).c_str(), wide(outside).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = GetFileAttributesW(wide(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no symbolic link can be made here";
    EXPECT_EQ(errorOf([&] { appendRecord(folder_, 3, "EVE", "x", Wait::none()); }), "Cannot open file " + link);
    EXPECT_EQ(errorOf([&] { drainInbox(folder_, 3, Wait::none()); }), "Cannot open file " + link);
    EXPECT_EQ(errorOf([&] { writeLines(link, {}, Wait::none()); }), "Cannot create file " + link);
    EXPECT_EQ(head(outside), "PRIVATE\r\n");
    DeleteFileW(wide(link).c_str());
}

// A file above the size limit is refused with its error text and left as it is, whatever size it
// claims; one at the limit is still read.
TEST_F(WindowsStoreTest, AFileAboveTheLimitIsLeftAlone)
{
    const std::string inbox = inboxPath(folder_, 4);
    const auto resize = [&](std::uint64_t size, bool sparse) {
        HANDLE h = CreateFileW(wide(inbox).c_str(), GENERIC_WRITE, 7, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD ignored = 0;
        if (sparse)
            DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        const bool ok = SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end);
        CloseHandle(h);
        return ok;
    };
    for (std::uint64_t size : {kMaxFileBytes + 1, 64ull << 30}) {
        SCOPED_TRACE(size);
        putFile(inbox, "ALICE\r\nhi\r\n");
        ASSERT_TRUE(resize(size, true));
        EXPECT_EQ(errorOf([&] { drainInbox(folder_, 4, Wait::none()); }), "Cannot open file " + inbox);
        EXPECT_EQ(errorOf([&] { readLines(inbox, Wait::none()); }), "Cannot open file " + inbox);
        EXPECT_EQ(errorOf([&] { appendRecord(folder_, 4, "BOB", "x", Wait::none()); }), "Cannot open file " + inbox);
        EXPECT_EQ(errorOf([&] { writeLines(inbox, {"X"}, Wait::none()); }), "Cannot create file " + inbox);
        std::uint64_t after = 0;
        EXPECT_EQ(head(inbox, &after).substr(0, 11), "ALICE\r\nhi\r\n");
        EXPECT_EQ(after, size);
    }
    putFile(inbox, "ALICE\r\nhi\r\n");
    ASSERT_TRUE(resize(kMaxFileBytes, false));
    EXPECT_EQ(drainInbox(folder_, 4, Wait::none()), (Lines{"ALICE", "hi"}));
    std::uint64_t after = 1;
    head(inbox, &after);
    EXPECT_EQ(after, 0u);
}

// Every open passes the hook first, where the bench and the tests stand in for a slow share.
namespace {
std::vector<std::string> opened;
}

TEST_F(WindowsStoreTest, EveryOpenPassesTheHook)
{
    resetDirectory(folder_, Wait::retry());
    ASSERT_FALSE(signIn(folder_, "ALICE", Wait::retry()).refused);
    opened.clear();
    testHooks::beforeOpen = [](const std::string& path) { opened.push_back(path); };
    appendRecord(folder_, 0, "ALICE", "x", Wait::none());
    readDirectory(folder_, Wait::none());
    testHooks::beforeOpen = nullptr;
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.front(), inboxPath(folder_, 0));
    EXPECT_EQ(opened.back(), userDirectoryPath(folder_));
}

// Another program holding the file without sharing is a busy file: waited for, then reported as
// busy, never as broken.
namespace {
HANDLE unshared = INVALID_HANDLE_VALUE;
int opensSeen = 0;
}  // namespace

TEST_F(WindowsStoreTest, AFileOpenedWithoutSharingIsBusy)
{
    resetDirectory(folder_, Wait::retry());
    ASSERT_FALSE(signIn(folder_, "ALICE", Wait::retry()).refused);
    const std::string inbox = inboxPath(folder_, 0);
    unshared = CreateFileW(wide(inbox).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(unshared, INVALID_HANDLE_VALUE);
    bool busy = false;
    EXPECT_EQ(errorOf([&] { drainInbox(folder_, 0, Wait::none()); }, &busy), "Cannot open file " + inbox);
    EXPECT_TRUE(busy);
    // The other program lets go while the append keeps trying: at its second open.
    opensSeen = 0;
    testHooks::beforeOpen = [](const std::string&) {
        if (++opensSeen == 2) {
            CloseHandle(unshared);
            unshared = INVALID_HANDLE_VALUE;
        }
    };
    EXPECT_EQ(errorOf([&] { appendRecord(folder_, 0, "ALICE", "late", Wait::retry()); }), "");
    testHooks::beforeOpen = nullptr;
    EXPECT_GE(opensSeen, 2);
    if (unshared != INVALID_HANDLE_VALUE)
        CloseHandle(unshared);
    EXPECT_EQ(drainInbox(folder_, 0, Wait::none()), (Lines{"ALICE", "late"}));
}

// Liveness bytes with LockFileEx: after a reset the running copies' bytes keep their lines from
// newcomers, a relisted copy shows as running, a dropped lease leaves a ghost that its owner
// takes back with what waited, and a running name is refused.
TEST_F(WindowsStoreTest, LivenessBytes)
{
    resetDirectory(folder_, Wait::retry());
    auto a = signIn(folder_, "ALICE", Wait::retry());
    auto b = signIn(folder_, "BOB", Wait::retry());
    ASSERT_EQ(a.slot, 0);
    ASSERT_EQ(b.slot, 1);
    resetDirectory(folder_, Wait::retry());  // ALICE and BOB still hold slots 0 and 1
    auto dave = signIn(folder_, "DAVE", Wait::retry());
    EXPECT_EQ(dave.slot, 2);
    EXPECT_EQ(readListing(folder_, Wait::none()).alive, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(keepOwnSlot(folder_, 1, "BOB", Wait::retry()).relisted);
    EXPECT_EQ(readListing(folder_, Wait::none()).alive, (std::vector<bool>{false, true, true}));
    b.lease.reset();
    EXPECT_EQ(readListing(folder_, Wait::none()).alive, (std::vector<bool>{false, false, true}));
    appendRecord(folder_, 1, "DAVE", "waited", Wait::retry());
    auto back = signIn(folder_, "bob", Wait::retry());
    EXPECT_TRUE(back.tookOver);
    EXPECT_EQ(back.slot, 1);
    EXPECT_EQ(back.name, "BOB");
    EXPECT_TRUE(signIn(folder_, "DAVE", Wait::none()).refused);
    EXPECT_EQ(drainInbox(folder_, 1, Wait::none()), (Lines{"DAVE", "waited"}));
}

// While a copy holds its slot, "-1" can be neither replaced nor deleted: an editor saving by
// rename, a sync tool or a restore would otherwise put a new file under the running copies'
// liveness bytes, and every one of them would look gone. Written in place it stays open to all,
// and once no copy runs it can be replaced again.
TEST_F(WindowsStoreTest, TheDirectoryStaysInPlaceWhileACopyHoldsItsSlot)
{
    resetDirectory(folder_, Wait::retry());
    auto alice = signIn(folder_, "ALICE", Wait::retry());
    ASSERT_FALSE(alice.refused);
    const std::wstring directory = wide(userDirectoryPath(folder_));
    const std::wstring saved = wide(folder_ + "saved");
    putFile(folder_ + "saved", "ALICE\r\n");
    EXPECT_FALSE(MoveFileExW(saved.c_str(), directory.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(DeleteFileW(directory.c_str()));
    EXPECT_EQ(readListing(folder_, Wait::none()).alive, std::vector<bool>{true});
    auto bob = signIn(folder_, "BOB", Wait::retry());
    EXPECT_EQ(bob.slot, 1) << "the directory is still written in place";
    EXPECT_TRUE(signIn(folder_, "alice", Wait::none()).refused);

    alice.lease.reset();
    bob.lease.reset();
    EXPECT_TRUE(MoveFileExW(saved.c_str(), directory.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
}

// A file put in place of another with the same size and the same time is told apart by which file
// it is: a copy that keeps its byte on the old one finds out.
TEST_F(WindowsStoreTest, AStampTellsAReplacedFileApart)
{
    const std::string path = folder_ + "-1";
    putFile(path, "ALICE\r\n");
    putFile(folder_ + "saved", "ALICE\r\n");
    const FileStamp before = fileStamp(path);
    ASSERT_TRUE(before.exists);
    HANDLE saved =
        CreateFileW(wide(folder_ + "saved").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(saved, INVALID_HANDLE_VALUE);
    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(before.modified);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(before.modified) >> 32);
    EXPECT_TRUE(SetFileTime(saved, nullptr, nullptr, &written));
    CloseHandle(saved);
    ASSERT_TRUE(MoveFileExW(wide(folder_ + "saved").c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING));

    const FileStamp after = fileStamp(path);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_NE(after.id, before.id);
    EXPECT_FALSE(after == before);
}

// Beyond MAX_PATH a path reaches a file only in its "\\?\" form, which takes the path as it is:
// it is made from the full path, ".." resolved, and a share's path gets the UNC form. A short
// path, and one in that form already, stay as they are.
TEST(WindowsLongPaths, AreTakenInTheirLongForm)
{
    const std::wstring deep(250, L'd');
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\CHAT\\data\\-1", L"C:\\CHAT\\data\\-1"},
        {L"C:\\" + deep + L"\\data\\-1", L"\\\\?\\C:\\" + deep + L"\\data\\-1"},
        {L"C:/" + deep + L"/x/../data/-1", L"\\\\?\\C:\\" + deep + L"\\data\\-1"},
        {L"\\\\server\\office\\" + deep + L"\\-1", L"\\\\?\\UNC\\server\\office\\" + deep + L"\\-1"},
        {L"\\\\?\\C:\\" + deep + L"\\-1", L"\\\\?\\C:\\" + deep + L"\\-1"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_TRUE(systemFile::longForm(path) == expected) << path.size();
}

// A data folder deeper than MAX_PATH (260 characters), as nested folders on a share make it: every
// file of it is reached. (Wine has no such limit: there this shows that the long form reaches the
// very files the short one names.)
TEST_F(WindowsStoreTest, ADataFolderBeyondMaxPath)
{
    std::string deep = folder_;
    std::vector<std::wstring> made;
    while (deep.size() < 300) {
        deep += std::string(60, 'd') + "\\";
        made.push_back(L"\\\\?\\" + wide(deep));
        ASSERT_TRUE(CreateDirectoryW(made.back().c_str(), nullptr)) << GetLastError();
    }
    {
        resetDirectory(deep, Wait::retry());
        auto alice = signIn(deep, "ALICE", Wait::retry());
        EXPECT_EQ(alice.slot, 0);
        EXPECT_EQ(readListing(deep, Wait::none()).alive, std::vector<bool>{true});
        appendRecord(deep, 0, "BOB", "deep", Wait::retry());
        EXPECT_TRUE(fileStamp(inboxPath(deep, 0)).exists);
        EXPECT_EQ(drainInbox(deep, 0, Wait::none()), (Lines{"BOB", "deep"}));
        EXPECT_EQ(signOut(deep, 0, "ALICE", Wait::retry()), Lines{""});
    }
    // The temporary folder is removed by ordinary paths: these go first, by their long form.
    DeleteFileW((made.back() + L"0").c_str());
    DeleteFileW((made.back() + L"-1").c_str());
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
        EXPECT_TRUE(RemoveDirectoryW(folder->c_str())) << GetLastError();
}

}  // namespace xuma::store::test
