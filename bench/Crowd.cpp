// K idle copies, each a Session of the program with its own timers' work run in turn (the same
// refresh, liveness tries and inbox poll as the program), over a directory of N names; beside
// them a newcomer signs in and out every two seconds, as users come and go. What it costs the
// file server (requests per copy and second, counted where the system calls are made), how often
// a refresh found the directory unchanged, and how long a sign-in and a sign-out wait for the
// directory's lock among them. On a simulated share the requests are counted by its server: the
// crowd's workstation is one mount, the newcomer's another.
#include "Crowd.h"

#include "Processes.h"
#include "SimulatedShare.h"
#include "Table.h"

#include "Dialogs.h"
#include "Session.h"
#include "ShareThread.h"
#include "TimeBounds.h"
#include "store/DataFolder.h"
#include "store/LineFile.h"
#include "store/RequestCount.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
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
    std::atomic<int> quietAfter{3};  // the first few of each phase are printed

private:
    void report(const QString& text)
    {
        if (shown++ < quietAfter)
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
    std::string visitorFolder;  // the newcomer's way to the same folder
    std::vector<std::string> names;
    CountingDialogs dialogs;
    std::atomic<int> signedIn{0};  // copies that have started, signed in or not
    std::atomic<int> running{0};   // copies signed in
    std::atomic<bool> measuring{false};
    std::atomic<bool> done{false};
    std::atomic<int> refreshes{0};
    std::atomic<int> skipped{0};
};

// As a timer of the program: one that fell behind fires once and goes on from now, it does not
// make up for the ticks it missed.
void nextTick(Clock::time_point& next, milliseconds period)
{
    next += period;
    if (const auto now = Clock::now(); next <= now)
        next = now + period;
}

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
        // A thousand copies signing in within the same seconds wait past a sign-in's patience
        // for the directory; each tries again, as its user would.
        for (int tries = 0; tries < 10 && !copy->session->signedIn(); ++tries)
            copy->session->signIn(shared.names[static_cast<std::size_t>(i)]);
        if (copy->session->signedIn())
            ++shared.running;
        const auto now = Clock::now();
        copy->nextDrain = now + milliseconds(random() % timeBounds::kPollPeriod.count());
        copy->nextRefresh = now + milliseconds(random() % timeBounds::kRefreshPeriod.count());
        copies.push_back(std::move(copy));
        ++shared.signedIn;
    }
    while (!shared.done) {
        auto soonest = Clock::now() + milliseconds(50);
        for (auto& copy : copies) {
            const auto now = Clock::now();
            if (now >= copy->nextDrain) {
                copy->session->drainByTimer(false);
                nextTick(copy->nextDrain, timeBounds::kPollPeriod);
            }
            if (now >= copy->nextRefresh) {
                const int skippedBefore = copy->session->readsSkipped();
                copy->session->refreshByTimer(false);
                nextTick(copy->nextRefresh, timeBounds::kRefreshPeriod);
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
    int readsBusy = 0;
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

// As the program's sign-in and sign-out do: a directory busy for a user's patience is a storm,
// tried again for up to kStormPatience.
template <typename Call>
void asTheProgramWaits(Call call)
{
    const auto start = Clock::now();
    for (;;) {
        try {
            call();
            return;
        } catch (const store::StoreError& e) {
            if (!e.busy() || Clock::now() - start >= timeBounds::kStormPatience)
                throw;
        }
    }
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
        if (!timedCall(visits.signInMs, visits.failures, [&] {
                asTheProgramWaits(
                    [&] { visitor = store::signIn(shared.visitorFolder, "VISITOR", store::Wait::retry()); });
            }))
            continue;
        // A refresh that meets a busy directory skips its tick, as the program's timer does.
        timedCall(visits.readMs, visits.failures, [&] {
            try {
                store::readDirectory(shared.visitorFolder, store::Wait::tick());
            } catch (const store::StoreError& e) {
                if (!e.busy())
                    throw;
                ++visits.readsBusy;
            }
        });
        std::this_thread::sleep_for(milliseconds(1000));
        timedCall(visits.signOutMs, visits.failures, [&] {
            asTheProgramWaits(
                [&] { store::signOut(shared.visitorFolder, visitor.slot, "VISITOR", store::Wait::retry()); });
        });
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

// The two workstations' mounts of the folder on a simulated share, or none.
struct Mounts {
    std::unique_ptr<testing::SimulatedShare> crowd;
    std::unique_ptr<testing::SimulatedShare> newcomer;
};

// Empty when the folder is used as it is; otherwise why the share cannot be mounted.
std::string mount(const CrowdOptions& o, const std::string& folder, Mounts& mounts)
{
    if (o.shareDelayUs < 0)
        return {};
    if (std::string reason = testing::SimulatedShare::unavailable(); !reason.empty())
        return reason;
    testing::SimulatedShare::Options options;
    options.delay = std::chrono::microseconds(o.shareDelayUs);
    // A server serves many clients at once; the crowd's mount stands for all of them.
    options.maxThreads = 128;
    mounts.crowd = std::make_unique<testing::SimulatedShare>(folder, options);
    if (!mounts.crowd->mounted())
        return mounts.crowd->error();
    options.maxThreads = 10;
    mounts.newcomer = std::make_unique<testing::SimulatedShare>(folder, options);
    return mounts.newcomer->mounted() ? std::string() : mounts.newcomer->error();
}

// What the crowd asked of the file system over the measured time, by kind: counted by the
// share's server when there is one, else where the store makes its system calls.
class RequestCounts {
public:
    explicit RequestCounts(const Mounts& mounts) : share_(mounts.crowd.get()) {}

    void start()
    {
        if (share_ != nullptr)
            share_->reset();
        for (unsigned k = 0; k < store::requests::kKinds; ++k)
            before_[k] = store::requests::counts[k].load();
    }

    // Requests per copy and second: the total and the lock tries.
    std::pair<double, double> perCopy(double copySeconds)
    {
        const char* kinds[] = {"open", "stat", "lock", "unlock", "read", "write", "close", "flush"};
        std::uint64_t spent[store::requests::kKinds];
        std::uint64_t total = 0;
        std::fprintf(stderr, "crowd: system calls per copy and second:");
        for (unsigned k = 0; k < store::requests::kKinds; ++k) {
            spent[k] = store::requests::counts[k].load() - before_[k];
            total += spent[k];
            std::fprintf(stderr, " %s %.2f", kinds[k], static_cast<double>(spent[k]) / copySeconds);
        }
        std::fprintf(stderr, "\n");
        if (share_ == nullptr)
            return {static_cast<double>(total) / copySeconds,
                    static_cast<double>(spent[store::requests::Lock]) / copySeconds};
        auto served = share_->counters();
        std::fprintf(stderr, "crowd: requests to the share per copy and second:");
        for (const auto& [kind, n] : served) {
            if (n != 0 && kind != "total")
                std::fprintf(stderr, " %s %.2f", kind.c_str(), static_cast<double>(n) / copySeconds);
        }
        std::fprintf(stderr, "\n");
        return {static_cast<double>(served["total"]) / copySeconds, static_cast<double>(served["setlk"]) / copySeconds};
    }

private:
    const testing::SimulatedShare* share_;
    std::uint64_t before_[store::requests::kKinds] = {};
};

}  // namespace

int runCrowd(const CrowdOptions& o, const std::string& folder)
{
    Mounts mounts;
    if (const std::string reason = mount(o, folder, mounts); !reason.empty()) {
        std::fprintf(stderr, "crowd: no simulated share: %s\n", reason.c_str());
        return 2;
    }
    Shared shared;
    shared.folder = mounts.crowd ? mounts.crowd->path() : folder;
    shared.visitorFolder = mounts.newcomer ? mounts.newcomer->path() : folder;
    shared.names = directoryOf(std::max(o.names, o.copies));
    // Every name is listed from the start, a ghost until its copy signs in and takes it back.
    store::writeLines(store::userDirectoryPath(folder), shared.names, store::Wait::retry());

    // On a share every request waits for its round trip: more threads keep the copies' timers.
    const int threads = std::min(o.copies, mounts.crowd ? 64 : 8);
    std::vector<std::thread> drivers;
    for (int t = 0; t < threads; ++t)
        drivers.emplace_back([&shared, t, threads, &o] { driveCopies(shared, t, threads, o.copies); });
    while (shared.signedIn < o.copies)
        std::this_thread::sleep_for(milliseconds(10));
    std::fprintf(stderr, "crowd: %d copies signed in over %zu names, folder %s\n", o.copies, shared.names.size(),
                 shared.folder.c_str());

    // Copies all starting in the same second may wait past a sign-in's patience for the
    // directory: counted apart from what goes wrong while they run.
    const int errorsAtStart = shared.dialogs.shown.load();
    shared.dialogs.quietAfter = errorsAtStart + 3;
    RequestCounts counts(mounts);
    counts.start();
    const auto start = Clock::now();
    shared.measuring = true;
    Visits visits;
    std::thread visitor([&] { visits = visit(shared); });
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    shared.measuring = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto [requests, lockTries] = counts.perCopy(static_cast<double>(o.copies) * seconds);
    const int errorsWhileRunning = shared.dialogs.shown.load() - errorsAtStart;
    // Every copy then signs out at once, each with a sign-out's patience: what fails there is
    // counted apart too.
    shared.done = true;
    visitor.join();
    for (auto& driver : drivers)
        driver.join();

    std::fprintf(stderr, "crowd: the newcomer's reads that met a busy directory and skipped, as a refresh's tick: %d\n",
                 visits.readsBusy);
    const auto within2s = std::count_if(visits.signInMs.begin(), visits.signInMs.end(),
                                        [](double ms) { return ms <= store::kUserPatience.count(); });
    printRow(o.header,
             {
                 {"run", mounts.crowd ? cell("crowd, share %d us", o.shareDelayUs) : std::string("crowd")},
                 {"copies", cell("%d", o.copies)},
                 {"signed in", cell("%d", shared.running.load())},
                 {"names", cell("%zu", shared.names.size())},
                 {"seconds", cell("%.0f", seconds)},
                 {"requests/copy/s", cell("%.1f", requests)},
                 {"lock tries/copy/s", cell("%.1f", lockTries)},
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
                 {"errors at start", cell("%d", errorsAtStart)},
                 {"errors running", cell("%d", errorsWhileRunning)},
                 {"errors at end", cell("%d", shared.dialogs.shown.load() - errorsAtStart - errorsWhileRunning)},
             });
    return visits.failures == 0 && errorsWhileRunning == 0 ? 0 : 1;
}

}  // namespace xuma::bench
