// A smoke run of the store built for Windows (mingw-w64) and run under wine; see check.sh.
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/LockedFile.h"
#include "store/StoreError.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"

#include <windows.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace xuma::store;

// The store as a Windows build uses it: lock byte, busy waits, error texts, whole-file rewrites.
static int failures = 0;
#define CHECK(c) do { if (!(c)) { std::printf("FAIL %s:%d %s\n", __FILE__, __LINE__, #c); ++failures; } } while (0)

template <class F> std::string errorOf(F f, bool* busy = nullptr) {
    try { f(); } catch (const StoreError& e) { if (busy) *busy = e.busy(); return e.what(); }
    return "";
}

// The store takes UTF-8; the test makes and inspects files with the wide calls, as Explorer would.
static std::wstring wide(const std::string& utf8) {
    std::wstring out(utf8.size(), L'\0');
    out.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), out.data(), (int)out.size()));
    return out;
}

static void putFile(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
}

// The first bytes of a file and its size, read past the store.
static std::string head(const std::string& path, std::uint64_t* size = nullptr) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[64]; DWORD got = 0;
    ReadFile(h, buf, sizeof buf, &got, nullptr);
    LARGE_INTEGER s{}; GetFileSizeEx(h, &s);
    if (size) *size = (std::uint64_t)s.QuadPart;
    CloseHandle(h);
    return std::string(buf, got);
}

static bool exists(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A size query that fails on demand. The store calls GetFileSizeEx through its import pointer;
// defining that pointer here puts this function in its place, and the real one is called
// otherwise. A share that drops the connection fails the query just so.
static bool sizeQueryFails = false;
static BOOL WINAPI sizeOrFailure(HANDLE file, PLARGE_INTEGER size) {
    static const auto real = reinterpret_cast<BOOL (WINAPI*)(HANDLE, PLARGE_INTEGER)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFileSizeEx")));
    if (sizeQueryFails) { SetLastError(ERROR_NETNAME_DELETED); return FALSE; }
    return real(file, size);
}
extern "C" { BOOL (WINAPI* __imp_GetFileSizeEx)(HANDLE, PLARGE_INTEGER) = sizeOrFailure; }

static std::string failingClose;
static std::vector<std::string> opened;

int main() {
    // The temporary folder in UTF-8, as the store takes paths: the user's name may be in any script.
    wchar_t tmp[MAX_PATH]; GetTempPathW(MAX_PATH, tmp);
    char utf8[4 * MAX_PATH]; WideCharToMultiByte(CP_UTF8, 0, tmp, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::string root = std::string(utf8) + "xuma-wincheck\\";
    CreateDirectoryW(wide(root).c_str(), nullptr);
    std::string folder = root + "data\\";
    CreateDirectoryW(wide(folder).c_str(), nullptr);
    CHECK(dataFolderBeside("C:\\CHAT\\xuma.exe") == "C:\\CHAT\\data\\");

    resetDirectory(folder, Wait::retry());
    CHECK(readDirectory(folder, Wait::none()).empty());
    auto a = signIn(folder, "ALICE", Wait::retry());
    CHECK(!a.refused && a.slot == 0);
    auto b = signIn(folder, "BOB", Wait::retry());
    CHECK(b.slot == 1);
    CHECK(signIn(folder, "bob", Wait::retry()).refused);
    appendRecord(folder, 1, "ALICE", "hello", Wait::retry());
    appendRecord(folder, 1, "ALICE", "=7", Wait::retry());
    CHECK((drainInbox(folder, 1, Wait::none()) == Lines{"ALICE", "hello", "ALICE", "=7"}));
    CHECK(drainInbox(folder, 1, Wait::none()).empty());
    Lines out = signOut(folder, 0, "ALICE", Wait::retry());
    CHECK((out == Lines{"", "BOB"}));
    CHECK((readLines(userDirectoryPath(folder), Wait::none()) == Lines{"", "BOB"}));

    std::string missing = errorOf([&] { appendRecord(folder, 7, "A", "b", Wait::none()); });
    CHECK(missing == "Cannot open file " + folder + "7");
    std::string noFolder = errorOf([&] { readDirectory(root + "nowhere\\", Wait::none()); });
    CHECK(noFolder == "Cannot open file " + root + "nowhere\\-1");

    {
        LockedFile held(inboxPath(folder, 1), LockedFile::Access::Modify, Wait::none());
        bool busy = false;
        std::string e = errorOf([&] { drainInbox(folder, 1, Wait::none()); }, &busy);
        CHECK(busy);
        CHECK(e == "Cannot open file " + folder + "1");
        auto start = std::chrono::steady_clock::now();
        busy = false;
        errorOf([&] { appendRecord(folder, 1, "X", "y", Wait{std::chrono::milliseconds(300)}); }, &busy);
        auto waited = std::chrono::steady_clock::now() - start;
        CHECK(busy);
        CHECK(waited >= std::chrono::milliseconds(250));
        // Readers wait for a writer too.
        busy = false;
        errorOf([&] { readLines(inboxPath(folder, 1), Wait::none()); }, &busy);
        CHECK(busy);
    }
    appendRecord(folder, 1, "X", "y", Wait::none());
    CHECK((drainInbox(folder, 1, Wait::none()) == Lines{"X", "y"}));

    // Two readers share.
    {
        LockedFile r1(userDirectoryPath(folder), LockedFile::Access::Read, Wait::none());
        CHECK((readLines(userDirectoryPath(folder), Wait::none()) == Lines{"", "BOB"}));
    }
    // A shorter rewrite leaves nothing of the old tail.
    writeLines(userDirectoryPath(folder), {"LONGNAME1", "LONGNAME2"}, Wait::none());
    writeLines(userDirectoryPath(folder), {"A"}, Wait::none());
    CHECK((readLines(userDirectoryPath(folder), Wait::none()) == Lines{"A"}));
    // Data itself is not locked: another program can read the bytes while the lock is held.
    {
        LockedFile held(userDirectoryPath(folder), LockedFile::Access::Modify, Wait::none());
        HANDLE h = CreateFileW(wide(userDirectoryPath(folder)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        char buf[16]; DWORD got = 0;
        CHECK(h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &got, nullptr) && got == 3);
        CloseHandle(h);
    }

    // A size the system cannot tell is never taken for 0: an append would write over the records
    // that wait, a drain would lose them.
    {
        std::string inbox = inboxPath(folder, 2);
        putFile(inbox, "ALICE\r\nwaiting\r\n");
        sizeQueryFails = true;
        std::string e = errorOf([&] {
            LockedFile file(inbox, LockedFile::Access::Modify, Wait::none());
            file.append("BOB\r\nover\r\n");
        });
        CHECK(e == "Cannot create file " + inbox);
        e = errorOf([&] {
            LockedFile file(inbox, LockedFile::Access::Modify, Wait::none());
            file.replaceAll("BOB\r\n");
        });
        CHECK(e == "Cannot create file " + inbox);
        CHECK(errorOf([&] { drainInbox(folder, 2, Wait::none()); }) == "Cannot open file " + inbox);
        CHECK(errorOf([&] { appendRecord(folder, 2, "BOB", "x", Wait::none()); }) == "Cannot open file " + inbox);
        sizeQueryFails = false;
        CHECK(head(inbox) == "ALICE\r\nwaiting\r\n");
        CHECK((drainInbox(folder, 2, Wait::none()) == Lines{"ALICE", "waiting"}));
    }

    // A data folder whose name lies outside the ANSI code page (Cyrillic here, not in
    // Windows-1252): the store's UTF-8 path reaches the very folder, not a name mangled on the way.
    {
        std::string named = root + "\xD1\x87\xD0\xB0\xD1\x82\\"; // "чат"
        CreateDirectoryW(wide(named).c_str(), nullptr);
        std::string other = named + "data\\";
        CreateDirectoryW(wide(other).c_str(), nullptr);
        resetDirectory(other, Wait::retry());
        CHECK(exists(userDirectoryPath(other)));
        auto z = signIn(other, "ZOE", Wait::retry());
        CHECK(!z.refused && z.slot == 0);
        CHECK(exists(inboxPath(other, 0)));
        appendRecord(other, 0, "ZOE", "privet", Wait::retry());
        CHECK(head(inboxPath(other, 0)) == "ZOE\r\nprivet\r\n");
        CHECK((drainInbox(other, 0, Wait::none()) == Lines{"ZOE", "privet"}));
        CHECK(errorOf([&] { drainInbox(other, 5, Wait::none()); }) == "Cannot open file " + other + "5");
        // Bytes that are not UTF-8, and a NUL that would end the name early, open nothing.
        std::string bad = other + "\xFF";
        CHECK(errorOf([&] { writeLines(bad, {"X"}, Wait::none()); }) == "Cannot create file " + bad);
        std::string cut = other + std::string("6\0x", 3);
        // The message is read as C text, so it ends at the NUL too.
        CHECK(errorOf([&] { writeLines(cut, {"X"}, Wait::none()); }) == "Cannot create file " + other + "6");
        CHECK(!exists(other + "6"));
    }

    // A write that the system reports as failed only at close is the write's failure; a read is
    // not failed by it, the lock goes with the handle, and a close left to the destructor (an
    // operation already failing) stays quiet.
    {
        std::string inbox = inboxPath(folder, 1);
        testHooks::closeFails = [](const std::string& path) { return path == failingClose; };
        failingClose = inbox;
        CHECK(errorOf([&] { appendRecord(folder, 1, "ALICE", "lost?", Wait::none()); }) == "Cannot create file " + inbox);
        CHECK(errorOf([&] { writeLines(inbox, {"A"}, Wait::none()); }) == "Cannot create file " + inbox);
        CHECK(errorOf([&] {
            LockedFile file(inbox, LockedFile::Access::Read, Wait::none());
            file.readAll();
            file.close();
        }).empty());
        CHECK(errorOf([&] {
            LockedFile file(inbox, LockedFile::Access::Modify, Wait::none());
            file.append("B\r\nb\r\n");
        }).empty());
        CHECK(errorOf([&] { LockedFile again(inbox, LockedFile::Access::Modify, Wait::none()); }).empty());
        failingClose = userDirectoryPath(folder);
        CHECK(errorOf([&] { signIn(folder, "CAROL", Wait::none()); }) == "Cannot create file " + failingClose);
        testHooks::closeFails = nullptr;
        drainInbox(folder, 1, Wait::none());
        CHECK(!signIn(folder, "DAVE", Wait::none()).refused);
    }

    // A link in the data folder is never followed: it could point anywhere, say into someone's home.
    {
        std::string outside = root + "outside.txt";
        putFile(outside, "PRIVATE\r\n");
        std::string link = inboxPath(folder, 3);
        DeleteFileW(wide(link).c_str());
        CreateSymbolicLinkW(wide(link).c_str(), wide(outside).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        DWORD attributes = GetFileAttributesW(wide(link).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            std::printf("skipped: no symbolic link can be made here, links are not checked\n");
        } else {
            CHECK(errorOf([&] { appendRecord(folder, 3, "EVE", "x", Wait::none()); }) == "Cannot open file " + link);
            CHECK(errorOf([&] { drainInbox(folder, 3, Wait::none()); }) == "Cannot open file " + link);
            CHECK(errorOf([&] { writeLines(link, {}, Wait::none()); }) == "Cannot create file " + link);
            CHECK(head(outside) == "PRIVATE\r\n");
        }
        DeleteFileW(wide(link).c_str());
    }

    // A file above the size limit is refused with its error text and left as it is, whatever size
    // it claims; one at the limit is still read.
    {
        std::string inbox = inboxPath(folder, 4);
        for (std::uint64_t size : {kMaxFileBytes + 1, 64ull << 30}) {
            putFile(inbox, "ALICE\r\nhi\r\n");
            HANDLE h = CreateFileW(wide(inbox).c_str(), GENERIC_WRITE, 7, nullptr, OPEN_EXISTING, 0, nullptr);
            DWORD ignored = 0;
            DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
            FILE_END_OF_FILE_INFO end{}; end.EndOfFile.QuadPart = (LONGLONG)size;
            CHECK(SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end));
            CloseHandle(h);
            CHECK(errorOf([&] { drainInbox(folder, 4, Wait::none()); }) == "Cannot open file " + inbox);
            CHECK(errorOf([&] { readLines(inbox, Wait::none()); }) == "Cannot open file " + inbox);
            CHECK(errorOf([&] { appendRecord(folder, 4, "BOB", "x", Wait::none()); }) == "Cannot open file " + inbox);
            CHECK(errorOf([&] { writeLines(inbox, {"X"}, Wait::none()); }) == "Cannot create file " + inbox);
            std::uint64_t after = 0;
            CHECK(head(inbox, &after).substr(0, 11) == "ALICE\r\nhi\r\n");
            CHECK(after == size);
        }
        putFile(inbox, "ALICE\r\nhi\r\n");
        HANDLE h = CreateFileW(wide(inbox).c_str(), GENERIC_WRITE, 7, nullptr, OPEN_EXISTING, 0, nullptr);
        FILE_END_OF_FILE_INFO end{}; end.EndOfFile.QuadPart = (LONGLONG)kMaxFileBytes;
        SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end);
        CloseHandle(h);
        CHECK((drainInbox(folder, 4, Wait::none()) == Lines{"ALICE", "hi"}));
        std::uint64_t after = 1;
        head(inbox, &after);
        CHECK(after == 0);
        DeleteFileW(wide(inbox).c_str());
    }

    // Every open passes the hook first, where the bench and the tests stand in for a slow share.
    {
        testHooks::beforeOpen = [](const std::string& path) { opened.push_back(path); };
        appendRecord(folder, 1, "ALICE", "x", Wait::none());
        readDirectory(folder, Wait::none());
        testHooks::beforeOpen = nullptr;
        CHECK(!opened.empty() && opened.front() == inboxPath(folder, 1));
        CHECK(!opened.empty() && opened.back() == userDirectoryPath(folder));
        drainInbox(folder, 1, Wait::none());
    }

    // Another program holding the file without sharing is a busy file: waited for, then reported
    // as busy, never as broken.
    {
        std::string inbox = inboxPath(folder, 1);
        HANDLE h = CreateFileW(wide(inbox).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        CHECK(h != INVALID_HANDLE_VALUE);
        bool busy = false;
        CHECK(errorOf([&] { drainInbox(folder, 1, Wait::none()); }, &busy) == "Cannot open file " + inbox);
        CHECK(busy);
        std::thread release([h] { Sleep(200); CloseHandle(h); });
        CHECK(errorOf([&] { appendRecord(folder, 1, "ALICE", "late", Wait::retry()); }).empty());
        release.join();
        CHECK((drainInbox(folder, 1, Wait::none()) == Lines{"ALICE", "late"}));
    }

    // Liveness bytes with LockFileEx: after a reset the running copies' bytes keep their lines
    // from newcomers, a relisted copy shows as running, a dropped lease leaves a ghost that its
    // owner takes back with what waited, and a running name is refused.
    {
        resetDirectory(folder, Wait::retry());  // ALICE and BOB still hold slots 0 and 1
        auto dave = signIn(folder, "DAVE", Wait::retry());
        CHECK(dave.slot == 2);
        CHECK((readListing(folder, Wait::none()).alive == std::vector<bool>{false, false, true}));
        CHECK(keepOwnSlot(folder, 1, "BOB", Wait::retry()).relisted);
        CHECK((readListing(folder, Wait::none()).alive == std::vector<bool>{false, true, true}));
        b.lease.reset();
        CHECK((readListing(folder, Wait::none()).alive == std::vector<bool>{false, false, true}));
        appendRecord(folder, 1, "DAVE", "waited", Wait::retry());
        auto back = signIn(folder, "bob", Wait::retry());
        CHECK(back.tookOver && back.slot == 1 && back.name == "BOB");
        CHECK(signIn(folder, "DAVE", Wait::none()).refused);
        CHECK((drainInbox(folder, 1, Wait::none()) == Lines{"DAVE", "waited"}));
    }

    std::printf("%s (%d failures)\n", failures ? "FAILED" : "ok", failures);
    return failures ? 1 : 0;
}
