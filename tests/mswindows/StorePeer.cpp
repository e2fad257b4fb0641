// A copy of xuma reduced to its store, for the mixed runs: built for Windows and run under wine
// beside Linux processes on one data folder (tests/mswindows/MixedStoreTest.cpp). It does one thing
// per run and prints what it did.
//
//   xuma_store_peer send FOLDER SLOT SENDER COUNT   appends records SENDER / 1..COUNT, retrying a busy file
//   xuma_store_peer drain FOLDER SLOT COUNT         drains until COUNT records came; prints "sender text"
//   xuma_store_peer signin FOLDER NAME MARK         signs in, prints the slot, ends when file MARK appears
//   xuma_store_peer probe PATH                      prints "busy" when another copy holds the file, else "free"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace xuma::store;

namespace {

// The longest a run may take: a broken lock must end in a failure, not a hang.
const auto kLimit = std::chrono::seconds(240);

int send(const std::string& folder, int slot, const std::string& sender, int count)
{
    const auto end = std::chrono::steady_clock::now() + kLimit;
    int busy = 0;
    for (int i = 1; i <= count; ++i) {
        for (;;) {
            try {
                appendRecord(folder, slot, sender, std::to_string(i), Wait::retry());
                break;
            } catch (const StoreError& e) {
                if (!e.busy() || std::chrono::steady_clock::now() > end) {
                    std::printf("error %s\n", e.what());
                    return 1;
                }
                ++busy;
            }
        }
    }
    std::printf("sent %d busy %d\n", count, busy);
    return 0;
}

int drain(const std::string& folder, int slot, int count)
{
    const auto end = std::chrono::steady_clock::now() + kLimit;
    int received = 0;
    while (received < count && std::chrono::steady_clock::now() < end) {
        try {
            const Lines lines = drainInbox(folder, slot, Wait::tick());
            for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
                std::printf("%s %s\n", lines[i].c_str(), lines[i + 1].c_str());
                ++received;
            }
            if (lines.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } catch (const StoreError& e) {
            if (!e.busy()) {
                std::printf("error %s\n", e.what());
                return 1;
            }
        }
    }
    std::fflush(stdout);
    return received == count ? 0 : 1;
}

int signin(const std::string& folder, const std::string& name, const std::string& mark)
{
    const SignInResult result = signIn(folder, name, Wait::retry());
    std::printf("%s %d\n", result.refused ? "refused" : "slot", result.slot);
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (GetFileAttributesA(mark.c_str()) == INVALID_FILE_ATTRIBUTES && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;  // ends without signing out: the lease goes with the process
}

int probe(const std::string& path)
{
    try {
        readLines(path, Wait::none());
        std::printf("free\n");
    } catch (const StoreError& e) {
        std::printf("%s\n", e.busy() ? "busy" : e.what());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Lines end in LF, as the Linux side reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "send" && argc == 6)
        return send(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]));
    if (command == "drain" && argc == 5)
        return drain(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "signin" && argc == 5)
        return signin(argv[2], argv[3], argv[4]);
    if (command == "probe" && argc == 3)
        return probe(argv[2]);
    std::fprintf(stderr, "usage: xuma_store_peer send|drain|signin|probe ...\n");
    return 2;
}
