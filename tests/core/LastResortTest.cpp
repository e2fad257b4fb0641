// The sign-out at an exit() that closes no window.
#include "LastResort.h"
#include "TempFolder.h"
#include "store/TestHooks.h"
#include "store/UserDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;

class LastResort : public ::testing::Test {
protected:
    LastResort() : folder(temp.path() + "data/")
    {
        std::filesystem::create_directory(folder);
        writeBytes(directoryFile(), "ALICE\r\n");
    }
    ~LastResort() override
    {
        lastResort::disarm();
        store::testHooks::beforeOpen = nullptr;
    }

    bool bobListed() { return readBytes(directoryFile()).find("BOB") != std::string::npos; }

    int signInBob() { return store::signIn(folder, "BOB", store::Wait::retry()).slot; }
    std::string directoryFile() const { return folder + "-1"; }

    TempFolder temp;
    std::string folder;
};

TEST_F(LastResort, SignsOutTheArmedUserOnceAndNobodyWhenDisarmed)
{
    const int slot = signInBob();
    ASSERT_TRUE(bobListed());
    lastResort::armSignOut(folder, slot, "BOB");
    EXPECT_TRUE(lastResort::signOutNow(10s));
    EXPECT_EQ(readBytes(directoryFile()), "ALICE\r\n\r\n");

    // Someone else took the slot since: a second exit leaves it alone.
    writeBytes(directoryFile(), "ALICE\r\nBOB\r\n");
    EXPECT_TRUE(lastResort::signOutNow(10s));
    EXPECT_TRUE(bobListed()) << "armed once, signed out once";

    lastResort::armSignOut(folder, slot, "BOB");
    lastResort::disarm();
    EXPECT_TRUE(lastResort::signOutNow(10s));
    EXPECT_TRUE(bobListed()) << "the program ended by itself";
}

// What the inbox still holds at that end waits for the name's next sign-in, as at any sign-out;
// where it cannot, the name stays listed with its inbox.
TEST_F(LastResort, TakesAlongWhatTheInboxStillHolds)
{
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        writeBytes(directoryFile(), "ALICE\r\n");
        const int slot = signInBob();
        writeBytes(folder + std::to_string(slot), "ALICE\r\nlate\r\n");
        std::string taken;
        lastResort::armSignOut(folder, slot, "BOB", [&](std::string_view records) {
            taken = records;
            return kept;
        });
        EXPECT_TRUE(lastResort::signOutNow(10s));
        EXPECT_EQ(taken, "ALICE\r\nlate\r\n");
        EXPECT_EQ(bobListed(), !kept);
        EXPECT_EQ(readBytes(folder + std::to_string(slot)), kept ? "" : "ALICE\r\nlate\r\n");
    }
}

std::atomic<bool> shareHangs{false};

void hangWhileTheShareHangs(const std::string&)
{
    while (shareHangs)
        std::this_thread::sleep_for(10ms);
}

TEST_F(LastResort, GivesUpOnAShareThatDoesNotAnswer)
{
    const int slot = signInBob();
    lastResort::armSignOut(folder, slot, "BOB");
    shareHangs = true;
    store::testHooks::beforeOpen = hangWhileTheShareHangs;
    EXPECT_FALSE(lastResort::signOutNow(100ms));
    EXPECT_TRUE(bobListed());

    // The sign-out was left running: when the share answers after all, it goes through.
    shareHangs = false;
    bool signedOut = false;
    for (int i = 0; i < 400 && !signedOut; ++i) {
        signedOut = !bobListed();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(signedOut);
}

}  // namespace
}  // namespace xuma::testing
