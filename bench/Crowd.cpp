// K idle copies, each a Session of the program with its own timers' work run in turn (the same
// refresh, liveness tries and inbox poll as the program), over a directory of N names; beside
// them a newcomer signs in and out every two seconds, as users come and go. What it costs the
// file server (requests per copy and second, counted where the system calls are made), how often
// a refresh found the directory unchanged, and how long a sign-in and a sign-out wait for the
// directory's lock among them.
#include "Crowd.h"

#include "Processes.h"
#include "Table.h"

#include "Dialogs.h"
#include "Session.h"
#include "ShareThread.h"
#include "store/DataFolder.h"
#include "store/LineFile.h"
#include "store/RequestCount.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace xuma::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class CountingDialogs : public Dialogs {
public:
    void warning(QWidget*, const QString& text, const QString&) override { report(text); }
    void error(QWidget*, const QString& text, const QString&) override { report(text); }
    bool question(QWidget*, const QString& text, const QString&) override
    {
        report(text);
        return false;
    }
    std::atomic<int> shown{0};

private:
    void report(const QString& text)
    {
        if (shown++ < 3)
            std::fprintf(stderr, "crowd: a copy reports: %s\n", text.toUtf8().constData());
    }
};

struct Copy {
    ImmediateRunner share;
    std::unique_ptr<Session> session;
    Clock::time_point nextDrain;
    Clock::time_point nextRefresh;
    int refreshes = 0;
};

struct Shared {
    std::string folder;
    std::vector<std::string> names;
    CountingDialogs dialogs;
    std::atomic<int> signedIn{0};
    std::atomic<bool> measuring{false};
    std::atomic<bool> done{false};
    std::atomic<int> refreshes{0};
    std::atomic<int> skipped{0};
};

// One thread drives its share of the copies: each drains every second and refreshes every six,
// at phases of its own, as the program's timers do.
void driveCopies(Shared& shared, int first, int step, int total)
{
    std::vector<std::unique_ptr<Copy>> copies;
    const ErrorSink sink{&shared.dialogs, nullptr, [] { return QStringLiteral("xuma"); }};
    std::minstd_rand random(static_cast<unsigned>(first + 1));
    for (int i = first; i < total; i += step) {
        auto copy = std::make_unique<Copy>();
        copy->session = std::make_unique<Session>(shared.folder, copy->share, nullptr, sink);
        copy->session->setDrainSink([](DrainedInbox&) {});
        copy->session->start();
        copy->session->signIn(shared.names[static_cast<std::size_t>(i)]);
        const auto now = Clock::now();
        copy->nextDrain = now + milliseconds(random() % 1000);
        copy->nextRefresh = now + milliseconds(random() % 6000);
        copies.push_back(std::move(copy));
        ++shared.signedIn;
    }
    while (!shared.done) {
        auto soonest = Clock::now() + milliseconds(50);
        for (auto& copy : copies) {
            const auto now = Clock::now();
            if (now >= copy->nextDrain) {
                copy->session->drainByTimer(false);
                copy->nextDrain += milliseconds(1000);
            }
            if (now >= copy->nextRefresh) {
                const int skippedBefore = copy->session->readsSkipped();
                copy->session->refreshByTimer(false);
                copy->nextRefresh += milliseconds(6000);
                if (shared.measuring) {
                    ++shared.refreshes;
                    shared.skipped += copy->session->readsSkipped() - skippedBefore;
                }
            }
            soonest = std::min({soonest, copy->nextDrain, copy->nextRefresh});
        }
        std::this_thread::sleep_until(soonest);
    }
    for (auto& copy : copies)
        copy->session->signOut();
}

struct Visits {
    std::vector<double> signInMs;
    std::vector<double> signOutMs;
    std::vector<double> readMs;
    int failures = 0;
};

template <typename Call>
bool timedCall(std::vector<double>& samples, int& failures, Call call)
{
    const auto start = Clock::now();
    try {
        call();
    } catch (const store::StoreError& e) {
        ++failures;
        std::fprintf(stderr, "crowd: %s\n", e.what());
        return false;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return true;
}

// A newcomer every two seconds: signs in, and signs out a second later. Each time it also reads
// the directory once, as a refresh does, to show how long a read holds the lock among the crowd.
Visits visit(Shared& shared)
{
    Visits visits;
    auto next = Clock::now();
    while (!shared.done) {
        std::this_thread::sleep_until(next);
        next += milliseconds(2000);
        if (shared.done)
            break;
        store::SignInResult visitor;
        if (!timedCall(visits.signInMs, visits.failures,
                       [&] { visitor = store::signIn(shared.folder, "VISITOR", store::Wait::retry()); }))
            continue;
        timedCall(visits.readMs, visits.failures, [&] { store::readDirectory(shared.folder, store::Wait::retry()); });
        std::this_thread::sleep_for(milliseconds(1000));
        timedCall(visits.signOutMs, visits.failures,
                  [&] { store::signOut(shared.folder, visitor.slot, "VISITOR", store::Wait::retry()); });
    }
    return visits;
}

std::vector<std::string> directoryOf(int names)
{
    std::vector<std::string> lines;
    for (int i = 0; i < names; ++i)
        lines.push_back("USER" + std::to_string(i));
    return lines;
}

} // namespace

int runCrowd(const CrowdOptions& o, const std::string& folder)
{
    Shared shared;
    shared.folder = folder;
    shared.names = directoryOf(std::max(o.names, o.copies));
    // Every name is listed from the start, a ghost until its copy signs in and takes it back.
    store::writeLines(store::userDirectoryPath(folder), shared.names, store::Wait::retry());

    const int threads = std::min(o.copies, 8);
    std::vector<std::thread> drivers;
    for (int t = 0; t < threads; ++t)
        drivers.emplace_back([&shared, t, threads, &o] { driveCopies(shared, t, threads, o.copies); });
    while (shared.signedIn < o.copies)
        std::this_thread::sleep_for(milliseconds(10));
    std::fprintf(stderr, "crowd: %d copies signed in over %zu names, folder %s\n", o.copies,
                 shared.names.size(), folder.c_str());

    std::uint64_t before[store::requests::kKinds];
    for (unsigned k = 0; k < store::requests::kKinds; ++k)
        before[k] = store::requests::counts[k].load();
    const auto start = Clock::now();
    shared.measuring = true;
    Visits visits;
    std::thread visitor([&] { visits = visit(shared); });
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    shared.measuring = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::uint64_t spent[store::requests::kKinds];
    std::uint64_t total = 0;
    for (unsigned k = 0; k < store::requests::kKinds; ++k) {
        spent[k] = store::requests::counts[k].load() - before[k];
        total += spent[k];
    }
    const char* kinds[] = {"open", "stat", "lock", "unlock", "read", "write", "close"};
    std::fprintf(stderr, "crowd: requests per copy and second:");
    for (unsigned k = 0; k < store::requests::kKinds; ++k)
        std::fprintf(stderr, " %s %.2f", kinds[k], static_cast<double>(spent[k]) / (o.copies * seconds));
    std::fprintf(stderr, "\n");
    shared.done = true;
    visitor.join();
    for (auto& driver : drivers)
        driver.join();

    const double perCopy = static_cast<double>(o.copies) * seconds;
    const auto within2s = std::count_if(visits.signInMs.begin(), visits.signInMs.end(), [](double ms) { return ms <= 2000; });
    printRow(o.header, {
        {"run", "crowd"},
        {"copies", cell("%d", o.copies)},
        {"names", cell("%zu", shared.names.size())},
        {"seconds", cell("%.0f", seconds)},
        {"requests/copy/s", cell("%.1f", static_cast<double>(total) / perCopy)},
        {"lock tries/copy/s", cell("%.1f", static_cast<double>(spent[store::requests::Lock]) / perCopy)},
        {"refreshes", cell("%d", shared.refreshes.load())},
        {"reads skipped", cell("%d", shared.skipped.load())},
        {"read p50 ms", cell("%.2f", percentile(visits.readMs, 0.50))},
        {"read p99 ms", cell("%.2f", percentile(visits.readMs, 0.99))},
        {"sign-ins", cell("%zu", visits.signInMs.size())},
        {"within 2 s", cell("%zd", static_cast<std::ptrdiff_t>(within2s))},
        {"sign-in p50 ms", cell("%.1f", percentile(visits.signInMs, 0.50))},
        {"sign-in max ms", cell("%.1f", percentile(visits.signInMs, 1.0))},
        {"sign-out max ms", cell("%.1f", percentile(visits.signOutMs, 1.0))},
        {"failures", cell("%d", visits.failures)},
        {"errors shown", cell("%d", shared.dialogs.shown.load())},
    });
    return visits.failures == 0 && shared.dialogs.shown == 0 ? 0 : 1;
}

} // namespace xuma::bench
