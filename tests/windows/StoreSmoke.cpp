// A smoke run of the store built for Windows (mingw-w64) and run under wine; see check.sh.
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/LockedFile.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"

#include <windows.h>
#include <chrono>
#include <cstdio>
#include <string>

using namespace xuma::store;

// The store as a Windows build uses it: lock byte, busy waits, error texts, whole-file rewrites.
static int failures = 0;
#define CHECK(c) do { if (!(c)) { std::printf("FAIL %s:%d %s\n", __FILE__, __LINE__, #c); ++failures; } } while (0)

template <class F> std::string errorOf(F f, bool* busy = nullptr) {
    try { f(); } catch (const StoreError& e) { if (busy) *busy = e.busy(); return e.what(); }
    return "";
}

int main() {
    char tmp[MAX_PATH]; GetTempPathA(MAX_PATH, tmp);
    std::string root = std::string(tmp) + "xuma-wincheck\\";
    CreateDirectoryA(root.c_str(), nullptr);
    std::string folder = root + "data\\";
    CreateDirectoryA(folder.c_str(), nullptr);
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
        HANDLE h = CreateFileA(userDirectoryPath(folder).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        char buf[16]; DWORD got = 0;
        CHECK(h != INVALID_HANDLE_VALUE && ReadFile(h, buf, sizeof buf, &got, nullptr) && got == 3);
        CloseHandle(h);
    }
    std::printf("%s (%d failures)\n", failures ? "FAILED" : "ok", failures);
    return failures ? 1 : 0;
}
