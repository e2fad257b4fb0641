#pragma once
// A test beside one of the Windows build's peer programs under wine, on a data folder of its own:
// skipped where there is no Windows build or no wine.
#include "Child.h"
#include "TempFolder.h"
#include "UnderWine.h"

#include "store/UserDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace xuma::testing {

class WinePeerTest : public ::testing::Test {
protected:
    // `program`: the peer's file name in the Windows build's tests/mswindows.
    explicit WinePeerTest(std::string program) : folder(temp.path() + "data/"), program_(std::move(program)) {}

    void SetUp() override
    {
        peer = windowsBuildFile("tests/mswindows/" + program_);
        if (peer.empty() || !std::filesystem::exists(peer))
            GTEST_SKIP() << "no " << program_
                         << " (./test --windows builds it and names its folder in XUMA_WINDOWS_BUILD)";
        if (std::system("command -v wine >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "wine is not installed";
        std::filesystem::create_directory(folder);
        store::resetDirectory(folder, store::Wait::retry());
    }

    // Starts the peer under wine; its output goes to `log` in the test's folder.
    void startPeer(Child& child, const std::vector<std::string>& args, const std::string& log)
    {
        std::vector<std::string> argv{"wine", peer};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(child.start(argv, wineEnvironment(), temp.path() + log));
    }

    // Runs the peer to its end; what it printed, without what wine says of itself.
    std::string runPeer(const std::vector<std::string>& args)
    {
        const std::string log = "peer" + std::to_string(++runs) + ".log";
        Child child;
        startPeer(child, args, log);
        int status = -1;
        EXPECT_TRUE(waitFor([&] { return (status = child.exited()) != -1; }, std::chrono::seconds(180)));
        const std::string output = readBytes(temp.path() + log);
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

    TempFolder temp;
    std::string folder;
    std::string peer;
    int runs = 0;

private:
    std::string program_;
};

}  // namespace xuma::testing
