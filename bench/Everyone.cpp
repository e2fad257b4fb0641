// The line to everyone as the program sends it (EveryoneSend on a share thread of its own) to N
// listed names, while the sender goes on sending ordinary lines every 100 ms through the same
// thread's user lane, and someone on another workstation signs in and out every half second: how
// long until every inbox has the line, how long the sender's own sends and the other's sign-ins
// wait meanwhile. Then every inbox is read back: the line once in each, none in the own.
#include "Everyone.h"

#include "SimulatedShare.h"
#include "Table.h"

#include "EveryoneLine.h"
#include "ShareThread.h"
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace xuma::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kSender = "SENDER";
constexpr const char* kLine = "lunch at noon";

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double percentileMs(std::vector<double> values, double at)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(at * double(values.size())))];
}

// The sender in slot 0, then the crowd, each with an empty inbox as a sign-in leaves it.
std::vector<std::string> layDown(const std::string& folder, int names)
{
    std::vector<std::string> lines{kSender};
    for (int i = 1; i <= names; ++i)
        lines.push_back("USER" + std::to_string(i));
    store::writeLines(store::userDirectoryPath(folder), lines, store::Wait::retry());
    for (std::size_t slot = 0; slot < lines.size(); ++slot)
        std::ofstream(store::inboxPath(folder, int(slot)), std::ios::binary | std::ios::trunc);
    return lines;
}

// Every inbox of the crowd holds the line once; the own holds only the sender's ordinary lines.
int misses(const std::string& folder, std::size_t inboxes)
{
    const std::string record = std::string(kSender) + "\r\n" + markedForEveryone(kLine) + "\r\n";
    int wrong = 0;
    for (std::size_t slot = 1; slot < inboxes; ++slot) {
        const std::string inbox = contentOf(store::inboxPath(folder, int(slot)));
        const auto first = inbox.find(record);
        if (first == std::string::npos || inbox.find(record, first + 1) != std::string::npos)
            ++wrong;
    }
    if (contentOf(store::inboxPath(folder, 0)).find(markedForEveryone(kLine)) != std::string::npos)
        ++wrong;
    return wrong;
}

}  // namespace

int runEveryone(const EveryoneOptions& o, const std::string& folder)
{
    std::unique_ptr<testing::SimulatedShare> share;
    if (o.shareDelayUs >= 0) {
        if (std::string reason = testing::SimulatedShare::unavailable(); !reason.empty()) {
            std::fprintf(stderr, "everyone: no simulated share: %s\n", reason.c_str());
            return 2;
        }
        testing::SimulatedShare::Options options;
        options.delay = std::chrono::microseconds(o.shareDelayUs);
        share = std::make_unique<testing::SimulatedShare>(folder, options);
        if (!share->mounted()) {
            std::fprintf(stderr, "everyone: no simulated share: %s\n", share->error().c_str());
            return 2;
        }
    }
    const std::string path = share ? share->path() : folder;
    const std::vector<std::string> listed = layDown(folder, o.names);

    int argc = 1;
    char name[] = "xuma-stress";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ShareThread thread;
    QObject context;
    EveryoneSend send(thread, path, kSender, everyoneBut(listed, kSender), markedForEveryone(kLine));

    const auto start = Clock::now();
    double allReachedSeconds = 0;
    std::size_t delivered = 0;
    QObject::connect(&send, &EveryoneSend::finished, &app, [&](std::size_t reached, std::size_t, std::size_t) {
        allReachedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        delivered = reached;
        app.quit();
    });
    // The sender chats on: a line to USER1 every 100 ms, each timed from the ask to its answer.
    std::vector<double> ownSendsMs;
    int ownFailures = 0;
    QTimer chat;
    chat.setInterval(100);
    QObject::connect(&chat, &QTimer::timeout, &context, [&] {
        const auto asked = Clock::now();
        thread.run(
            &context, [path] { return store::sendRecord(path, "USER1", kSender, "still here", store::Wait::retry()); },
            [&, asked](int) {
                ownSendsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
            },
            [&](std::exception_ptr) { ++ownFailures; });
    });
    // Someone on another workstation signs in and out meanwhile, each sign-in timed; one that
    // found the directory busy for its whole patience counts as failed.
    std::unique_ptr<testing::SimulatedShare> elsewhere;
    if (share)
        elsewhere = std::make_unique<testing::SimulatedShare>(folder, testing::SimulatedShare::Options{
                                                                          .delay = std::chrono::microseconds(o.shareDelayUs)});
    const std::string otherPath = elsewhere && elsewhere->mounted() ? elsewhere->path() : path;
    std::atomic<bool> sending{true};
    std::mutex signInsMutex;
    std::vector<double> signInsMs;
    int signInFailures = 0;
    std::thread visitor([&] {
        while (sending) {
            const auto asked = Clock::now();
            try {
                const store::SignInResult in = store::signIn(otherPath, "VISITOR", store::Wait::retry());
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
                store::signOut(otherPath, in.slot, "VISITOR", store::Wait::retry());
                const std::lock_guard lock(signInsMutex);
                signInsMs.push_back(ms);
            } catch (const store::StoreError&) {
                const std::lock_guard lock(signInsMutex);
                ++signInFailures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    chat.start();
    send.start();
    app.exec();
    chat.stop();
    sending = false;
    visitor.join();
    thread.finish();

    const int wrong = misses(folder, listed.size());
    std::fprintf(stderr, "everyone: %zu of %d inboxes reached in %.2f s, %d wrong; own sends meanwhile: %zu\n",
                 delivered, o.names, allReachedSeconds, wrong, ownSendsMs.size());
    printRow(o.header, {
                           {"run", share ? cell("everyone, share %d us", o.shareDelayUs) : std::string("everyone")},
                           {"names", cell("%d", o.names)},
                           {"all reached s", cell("%.2f", allReachedSeconds)},
                           {"own send p50 ms", cell("%.1f", percentileMs(ownSendsMs, 0.50))},
                           {"own send max ms", cell("%.1f", percentileMs(ownSendsMs, 1.0))},
                           {"sign-in elsewhere p50 ms", cell("%.1f", percentileMs(signInsMs, 0.50))},
                           {"sign-in elsewhere max ms", cell("%.1f", percentileMs(signInsMs, 1.0))},
                           {"sign-ins failed", cell("%d", signInFailures)},
                       });
    return wrong == 0 && ownFailures == 0 ? 0 : 1;
}

}  // namespace xuma::bench
