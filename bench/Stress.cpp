// xuma-stress: many processes meet on one shared file, the way instances of xuma meet on a share,
// and every record and every claim is checked afterwards. See usage() for the modes.
#include "PlainFiles.h"
#include "Processes.h"
#include "Table.h"
#ifdef XUMA_STRESS_CROWD
#include "Crowd.h"
#include "Everyone.h"
#include "FileCopy.h"
#endif

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/Limits.h"
#include "store/Names.h"
#include "store/StoreError.h"
#include "store/Liveness.h"
#include "store/LockedFile.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <sys/wait.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace xuma;
using namespace xuma::bench;
using store::StoreError;
using store::Wait;

namespace {

// Prints to standard error, as standard output is kept for the summary row. The default wait of
// the drain is filled in from store::kTickPatience, so the text follows the program's constant.
void usage()
{
    std::fprintf(stderr,
                 "usage: xuma-stress inbox [--senders P] [--records K] [--drain-every T]\n"
                 "                         [--drain-wait MS] [--unlocked] [--dir PATH] [--header]\n"
                 "       xuma-stress directory [--procs M] [--names N] [--rounds R] [--unlocked]\n"
                 "                         [--dir PATH] [--header]\n"
                 "       xuma-stress liveness [--names N] [--rounds R] [--dir PATH] [--header]\n"
                 "       xuma-stress crowd [--copies K] [--names N] [--seconds S] [--share-delay-us US]\n"
                 "                         [--dir PATH] [--header]\n"
                 "       xuma-stress everyone [--names N] [--share-delay-us US] [--dir PATH] [--header]\n"
                 "       xuma-stress copy [--megabytes M] [--share-delay-us US] [--dir PATH] [--header]\n"
                 "\n"
                 "inbox:     P sender processes each append K records \"<sender>:<seq>\" to inbox 0 while\n"
                 "           this process drains it every T ms (0: without pause), waiting up to MS ms for\n"
                 "           a busy inbox before it skips the tick (%lld by default, as the program's poll).\n"
                 "directory: M processes sign in at once under N names (N < M: some share a name), then\n"
                 "           sign out, R rounds.\n"
                 "liveness:  a directory of N names, every other one a ghost: R refreshes with their\n"
                 "           liveness tries, R plain reads for comparison, and R of the poll's checks of\n"
                 "           the own line (the directory's stamp, and the full check when it changed).\n"
                 "crowd:     K idle copies of the program (its own sessions: refresh, liveness tries, inbox\n"
                 "           poll) over a directory of N names, for S seconds, while a newcomer signs in and\n"
                 "           out every 2 s: requests per copy and second, refreshes that read nothing,\n"
                 "           and how long the newcomer waits for the directory's lock. With --share-delay-us\n"
                 "           the folder is mounted through the share simulator, every request costing US\n"
                 "           microseconds (1000: a millisecond's round trip), the newcomer on a mount of its\n"
                 "           own, and the requests are counted by the simulator.\n"
                 "everyone:  one line to everyone, as the program sends it, to N listed names (1000 by\n"
                 "           default) while the sender sends a line of its own every 100 ms: the time until\n"
                 "           every inbox has it, how long the own lines wait meanwhile; every inbox is read back.\n"
                 "copy:      a file of M MB (1024 by default) sent into the hand-over folder and saved out\n"
                 "           of it as the program copies, each beside cp of the same file to the same place.\n"
                 "--unlocked runs the first design's read-modify-write without any lock, for comparison.\n"
                 "--dir      the data folder to use (an existing, empty folder, for instance on a share);\n"
                 "           a fresh temporary folder by default.\n"
                 "--header   prints the Markdown table header before the summary line.\n"
                 "The summary line goes to standard output, the details to standard error. The exit code\n"
                 "is 1 when anything was lost, duplicated, reordered, malformed or claimed twice.\n",
                 static_cast<long long>(store::kTickPatience.count()));
}

// One set of options for all modes; a mode reads the fields it needs and ignores the rest.
struct Options {
    std::string mode;
    int senders = 4;
    int records = 500;
    int drainEveryMs = 0;
    int drainWaitMs = static_cast<int>(Wait::tick().patience.count());
    int procs = 8;
    // 0 means not given: parseOptions or the mode itself then chooses the number.
    int names = 0;
    int rounds = 20;
    int copies = 10;
    int seconds = 30;
    // Negative means no simulator. The option accepts 0 as well, which mounts the share without
    // added delay.
    int shareDelayUs = -1;
    int megabytes = 1024;
    bool unlocked = false;
    bool header = false;
    std::string dir;
};

// Gives nothing for an unknown mode, an unknown option, or a number that is missing or out of
// range, and main answers each of these with the usage text.
std::optional<Options> parseOptions(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    Options options;
    options.mode = argv[1];
    if (options.mode != "inbox" && options.mode != "directory" && options.mode != "liveness" &&
        options.mode != "crowd" && options.mode != "everyone" && options.mode != "copy")
        return std::nullopt;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read the
        // value as an option. Trailing characters are refused, so "10x" fails, and the upper limit
        // of 100 million keeps the cast to int exact.
        auto number = [&](int& target, int least) {
            if (i + 1 >= argc)
                return false;
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < least || value > 100'000'000)
                return false;
            target = static_cast<int>(value);
            return true;
        };
        bool ok = true;
        if (arg == "--senders")
            ok = number(options.senders, 1);
        else if (arg == "--records")
            ok = number(options.records, 1);
        else if (arg == "--drain-every")
            ok = number(options.drainEveryMs, 0);
        else if (arg == "--drain-wait")
            ok = number(options.drainWaitMs, 0);
        else if (arg == "--procs")
            ok = number(options.procs, 1);
        else if (arg == "--names")
            ok = number(options.names, 1);
        else if (arg == "--megabytes")
            ok = number(options.megabytes, 1);
        else if (arg == "--rounds")
            ok = number(options.rounds, 1);
        else if (arg == "--copies")
            ok = number(options.copies, 1);
        else if (arg == "--seconds")
            ok = number(options.seconds, 1);
        else if (arg == "--share-delay-us")
            ok = number(options.shareDelayUs, 0);
        else if (arg == "--unlocked")
            options.unlocked = true;
        else if (arg == "--header")
            options.header = true;
        else if (arg == "--dir" && i + 1 < argc) {
            options.dir = argv[++i];
            // Paths are made by appending names to the folder, so it has to end in a separator.
            if (!options.dir.empty() && options.dir.back() != '/')
                options.dir += '/';
        } else
            ok = false;
        if (!ok)
            return std::nullopt;
    }
    // Leaves fewer names than processes, so that some must compete for one: 8 processes get 8 - 2
    // = 6 names. For everyone the 0 is kept, because runEveryone puts its own default in its
    // place.
    if (options.names == 0 && options.mode != "everyone" && options.mode != "copy")
        options.names = options.procs - options.procs / 4;
    return options;
}

double ms(double microseconds)
{
    return microseconds / 1000.0;
}

// ---------------------------------------------------------------- inbox

struct SenderCounters {
    // These counters lie in shared memory. Each sender writes only its own element and the parent
    // reads them after the sender has exited, so they need no atomics.
    std::uint64_t sent = 0;
    // Counts every call of the append, so it is sent plus the failed tries.
    std::uint64_t attempts = 0;
    std::uint64_t busy = 0;
    std::uint64_t errors = 0;
};

// The name S3 goes with payloads that begin with 3, so Tally can check the two lines of a record
// against each other and notice when they were torn apart.
std::string senderName(int sender)
{
    return "S" + std::to_string(sender);
}

// The payload "<sender>:<seq>" back into its numbers; false for anything else.
bool parsePayload(const std::string& payload, int& sender, int& seq)
{
    // "3:17" gives sender 3 and seq 17. ":17", "3:" and "3" are refused here, and "3:1:7" below,
    // since the second colon is no digit.
    const auto colon = payload.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == payload.size())
        return false;
    auto digits = [](const std::string& text, int& value) {
        // Nine digits are at most 999,999,999, so the value cannot overflow an int.
        if (text.size() > 9)
            return false;
        value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    };
    return digits(payload.substr(0, colon), sender) && digits(payload.substr(colon + 1), seq);
}

// The body of one sender process: it waits for the gate, then appends its records in order, each
// until it is accepted. It returns 0 when all went in and 4 when it gave up, which the parent sees
// as the exit status.
int sendAll(const Options& o, const std::string& folder, int sender, StartGate& gate,
            SharedArray<SenderCounters>& counters, SharedArray<float>& latencies)
{
    const std::string name = senderName(sender);
    SenderCounters& mine = counters[static_cast<std::size_t>(sender)];
    // All the senders begin together, so the contention is there from the first record on.
    gate.wait();
    for (int seq = 0; seq < o.records; ++seq) {
        const std::string payload = std::to_string(sender) + ":" + std::to_string(seq);
        const auto start = Clock::now();
        // Retrying here keeps the tool itself from dropping a record: whatever goes missing was
        // lost by the file protocol.
        for (;;) {
            // Counted before the call, so that a try which throws is in the figure too.
            ++mine.attempts;
            try {
                if (o.unlocked)
                    plain::appendRecord(folder, 0, name, payload);
                else
                    store::appendRecord(folder, 0, name, payload, Wait::retry());
                break;
            } catch (const StoreError& e) {
                // A busy file is the expected result of contention, so it is retried without limit
                // and only counted.
                if (e.busy()) {
                    ++mine.busy;
                    continue;
                }
                ++mine.errors;
                // The limit holds for the sender's whole run and not for one record: the 101st
                // error ends it, however many records went through in between.
                if (mine.errors > 100) {
                    std::fprintf(stderr, "sender %d gives up: %s\n", sender, e.what());
                    return 4;
                }
            } catch (const std::runtime_error& e) {
                ++mine.errors;
                if (mine.errors > 100) {
                    std::fprintf(stderr, "sender %d gives up: %s\n", sender, e.what());
                    return 4;
                }
            }
        }
        // One flat array holds a row of o.records cells per sender: sender 2 with 500 records puts
        // seq 7 at 2 * 500 + 7 = 1007. The time runs from before the first try, so waits and
        // retries are part of it.
        latencies[static_cast<std::size_t>(sender) * static_cast<std::size_t>(o.records) +
                  static_cast<std::size_t>(seq)] = static_cast<float>(microsecondsSince(start));
        // Raised after the latency is stored, so the first sent cells of a row are the filled
        // ones, which runInbox relies on.
        ++mine.sent;
    }
    return 0;
}

// Checks what the drains brought against what the senders are known to write. Each record is
// sorted as malformed, duplicated or distinct, and a distinct one may also be out of order. Losses
// do not show here; runInbox finds them by comparing distinct with the number sent.
struct Tally {
    // The last seq starts at -1, so a sender's first record is in order whatever its number.
    explicit Tally(const Options& o)
        : senders(o.senders), records(o.records),
          seen(static_cast<std::size_t>(o.senders) * static_cast<std::size_t>(o.records), 0),
          lastSeq(static_cast<std::size_t>(o.senders), -1)
    {}

    // Called once per successful drain, in the order of the drains. The order check needs that,
    // since lastSeq carries over from one call to the next.
    void take(const store::Lines& lines)
    {
        for (const auto& record : store::parseRecords(lines)) {
            int sender = 0;
            int seq = 0;
            // The range checks come before the numbers are used as indexes below. A well-formed
            // payload under another sender's name is malformed as well.
            if (!parsePayload(record.payload, sender, seq) || sender >= senders || seq >= records ||
                record.sender != senderName(sender)) {
                ++malformed;
                continue;
            }
            auto& count = seen[static_cast<std::size_t>(sender) * static_cast<std::size_t>(records) +
                               static_cast<std::size_t>(seq)];
            // The test sees the count before it is raised: 0 at the first sight of a record, 1 at
            // the second. A repeated record is left out of the order check, so one fault is not
            // counted twice.
            if (count++ > 0) {
                ++duplicated;
                continue;
            }
            ++distinct;
            auto& last = lastSeq[static_cast<std::size_t>(sender)];
            // The highest seq seen stays the mark: of 0, 1, 3, 2 only the 2 is out of order. A gap
            // is not counted here, because the missing record may still come.
            if (seq < last)
                ++outOfOrder;
            else
                last = seq;
        }
    }

    int senders;
    int records;
    std::vector<std::uint32_t> seen;
    std::vector<long> lastSeq;
    std::uint64_t distinct = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t outOfOrder = 0;
    std::uint64_t malformed = 0;
};

// Forks the senders, drains inbox 0 while they write, empties it once they are gone, and then sets
// the tally against their counters. Only the parent drains, so the tally needs no sharing. The
// result is 2 when a sender failed, 1 when the records do not add up, and 0 otherwise.
int runInbox(const Options& o, const std::string& folder)
{
    const std::string inbox = store::inboxPath(folder, 0);
    // The inbox has to exist and be empty before the first append: records left from an earlier
    // run in the same folder would be tallied as this run's.
    store::writeLines(inbox, {}, Wait::retry());

    // The gate and both arrays are made before the fork, so every child inherits the same pipe and
    // the same shared pages. Ordinary variables such as the tally are separate copies in the
    // children.
    StartGate gate;
    SharedArray<SenderCounters> counters(static_cast<std::size_t>(o.senders));
    SharedArray<float> latencies(static_cast<std::size_t>(o.senders) * static_cast<std::size_t>(o.records));
    std::vector<pid_t> children;
    // s is captured by value as each child needs its own number; the rest is captured by
    // reference, which after the fork means the child's own copy of the parent's memory.
    for (int s = 0; s < o.senders; ++s)
        children.push_back(spawn([&, s] { return sendAll(o, folder, s, gate, counters, latencies); }));

    Tally tally(o);
    std::vector<double> drainLatencies;
    std::uint64_t drainSkips = 0;
    std::uint64_t drainErrors = 0;
    std::uint64_t drainedLines = 0;
    // One tick of the owner's poll; the number of lines it took, or nothing when it was skipped.
    auto drainOnce = [&](Wait wait) -> std::optional<std::size_t> {
        const auto start = Clock::now();
        try {
            // Only a drain that returns is timed and tallied. One that throws is counted as
            // skipped or failed and adds no latency sample.
            const store::Lines lines = o.unlocked ? plain::drainInbox(folder, 0) : store::drainInbox(folder, 0, wait);
            drainLatencies.push_back(microsecondsSince(start));
            drainedLines += lines.size();
            tally.take(lines);
            return lines.size();
        } catch (const StoreError& e) {
            if (e.busy())
                ++drainSkips;
            else
                ++drainErrors;
        } catch (const std::runtime_error&) {
            ++drainErrors;
        }
        // An empty result means that the inbox was not read, which the final loop must tell apart
        // from 0, an inbox found empty.
        return std::nullopt;
    };

    const Wait ownerWait{std::chrono::milliseconds(o.drainWaitMs)};
    gate.open();
    const auto start = Clock::now();
    std::vector<bool> finished(children.size(), false);
    std::size_t running = children.size();
    bool childrenWell = true;
    // Draining and reaping share one loop, because the senders need the inbox drained while they
    // run. Waiting for them first would measure appends to an inbox that only grows.
    while (running > 0) {
        drainOnce(ownerWait);
        for (std::size_t i = 0; i < children.size(); ++i) {
            int status = 0;
            // WNOHANG returns at once, with 0 for a child that still runs. The finished flag keeps
            // a child from being waited for again after it was reaped, when its number no longer
            // belongs to it.
            if (!finished[i] && ::waitpid(children[i], &status, WNOHANG) == children[i]) {
                finished[i] = true;
                --running;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                    childrenWell = false;
            }
        }
        // The pause is left out once the last sender is gone, so it does not stretch the time that
        // the records per second are taken from.
        if (o.drainEveryMs > 0 && running > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(o.drainEveryMs));
    }
    const double sendSeconds = microsecondsSince(start) / 1e6;
    // Everything still in the inbox counts as delivered: take it until the file is empty.
    for (int tries = 0; tries < 1000; ++tries) {
        const auto taken = drainOnce(Wait::retry());
        if (taken && *taken == 0)
            break;
    }

    std::uint64_t sent = 0, attempts = 0, busy = 0, errors = 0;
    std::vector<double> appendLatencies;
    appendLatencies.reserve(latencies.size());
    // Every sender has been reaped by now, so the counters no longer change.
    for (std::size_t s = 0; s < counters.size(); ++s) {
        sent += counters[s].sent;
        attempts += counters[s].attempts;
        busy += counters[s].busy;
        errors += counters[s].errors;
        // Takes only the cells that the sender filled. The rest of a row is still zero when a
        // sender gave up early, and would pull the percentiles down.
        for (std::uint64_t k = 0; k < counters[s].sent; ++k)
            appendLatencies.push_back(latencies[s * static_cast<std::size_t>(o.records) + k]);
    }
    // The min keeps the unsigned difference from wrapping: 2000 sent and 1990 distinct give 10
    // lost, while 1999 sent and 2000 distinct give 0. The latter can happen when a sender dies
    // between its append and the counting of it.
    const std::uint64_t lost = sent - std::min<std::uint64_t>(sent, tally.distinct);
    const double perSecond = sendSeconds > 0 ? static_cast<double>(sent) / sendSeconds : 0;
    const double appendP50 = ms(percentile(appendLatencies, 0.50));
    const double appendP99 = ms(percentile(appendLatencies, 0.99));
    const double drainP50 = ms(percentile(drainLatencies, 0.50));
    const double drainP99 = ms(percentile(drainLatencies, 0.99));

    std::fprintf(stderr,
                 "inbox %s: %d senders x %d records, drain every %d ms (wait %d ms), folder %s\n"
                 "  sent %" PRIu64 " in %.2f s (%" PRIu64 " attempts, %" PRIu64 " busy after the retry time, %" PRIu64
                 " other errors)\n"
                 "  delivered %" PRIu64 " distinct, lost %" PRIu64 ", duplicated %" PRIu64 ", out of order %" PRIu64
                 ", malformed %" PRIu64 "\n"
                 "  drains %zu taking %" PRIu64 " lines, skipped busy %" PRIu64 ", failed %" PRIu64 "\n"
                 "  append p50 %.3f ms p99 %.3f ms; drain p50 %.3f ms p99 %.3f ms; %.0f records/s\n",
                 o.unlocked ? "unlocked" : "locked", o.senders, o.records, o.drainEveryMs, o.drainWaitMs,
                 folder.c_str(), sent, sendSeconds, attempts, busy, errors, tally.distinct, lost, tally.duplicated,
                 tally.outOfOrder, tally.malformed, drainLatencies.size(), drainedLines, drainSkips, drainErrors,
                 appendP50, appendP99, drainP50, drainP99, perSecond);
    printRow(o.header, {
                           {"run", std::string("inbox ") + (o.unlocked ? "unlocked" : "locked")},
                           {"P", cell("%d", o.senders)},
                           {"K", cell("%d", o.records)},
                           {"T ms", cell("%d", o.drainEveryMs)},
                           {"sent", cell("%" PRIu64, sent)},
                           {"delivered", cell("%" PRIu64, tally.distinct)},
                           {"lost", cell("%" PRIu64, lost)},
                           {"duplicated", cell("%" PRIu64, tally.duplicated)},
                           {"out of order", cell("%" PRIu64, tally.outOfOrder)},
                           {"malformed", cell("%" PRIu64, tally.malformed)},
                           {"records/s", cell("%.0f", perSecond)},
                           {"append p50 ms", cell("%.3f", appendP50)},
                           {"append p99 ms", cell("%.3f", appendP99)},
                           {"drain p50 ms", cell("%.3f", drainP50)},
                           {"drain p99 ms", cell("%.3f", drainP99)},
                           {"busy timeouts", cell("%" PRIu64, busy)},
                           {"skipped drains", cell("%" PRIu64, drainSkips)},
                       });

    // The count of sent records is checked too, because a sender that stopped early loses nothing
    // and still leaves the run incomplete. Busy timeouts and skipped drains cost time only and do
    // not fail it.
    const bool sound = lost == 0 && tally.duplicated == 0 && tally.outOfOrder == 0 && tally.malformed == 0 &&
                       sent == static_cast<std::uint64_t>(o.senders) * o.records;
    if (!childrenWell)
        return 2;
    return sound ? 0 : 1;
}

// ---------------------------------------------------------------- directory

struct Claim {
    // Starts as failed, so a process whose tries all threw needs to write nothing for the parent
    // to see it.
    int slot = -2;      // -1 refused, -2 failed
    float latency = 0;  // microseconds, sign-in including lock waits
    // Counts busy tries of the sign-in and the sign-out, but the parent reads it before the
    // sign-outs begin, so its sum covers the sign-ins.
    std::uint32_t busy = 0;
};

// The names go round: with 6 names, processes 0 and 6 are both U0 and compete for it, while
// process 5 has U5 to itself.
std::string userName(const Options& o, int process)
{
    return "U" + std::to_string(process % o.names);
}

// Reads the directory the way the run writes it, so an unlocked run does not gain order from the
// lock of its checker.
store::Lines readDirectory(const Options& o, const std::string& folder)
{
    return o.unlocked ? store::parseLines(plain::readAll(store::userDirectoryPath(folder)))
                      : store::readDirectory(folder, Wait::retry());
}

// Runs the step until it returns, a hundred tries at most: a busy file counts towards `busy`,
// any other failure is told on standard error. False when no try got through.
bool tryUpTo100Times(const std::string& name, std::uint32_t& busy, const std::function<void()>& step)
{
    // Each try runs the whole step again, so a step must leave nothing half recorded when it
    // throws. The sign-in keeps to this by setting the slot only after its call has returned.
    for (int tries = 0; tries < 100; ++tries) {
        try {
            step();
            return true;
        } catch (const StoreError& e) {
            if (e.busy())
                ++busy;
            else
                std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        }
    }
    return false;
}

// The body of one process for one round: sign in, report, hold the name until the parent has
// looked, sign out. What happened goes to the parent through the claim in shared memory.
int signInAndOut(const Options& o, const std::string& folder, int process, StartGate& signInGate, Arrivals& signedIn,
                 StartGate& signOutGate, Claim& claim)
{
    const std::string name = userName(o, process);
    signInGate.wait();
    const auto start = Clock::now();
    // Held until the sign-out, as a running instance holds its liveness byte.
    std::unique_ptr<store::SlotLease> lease;
    // The result is not needed, as a sign-in that never got through leaves the slot at -2.
    tryUpTo100Times(name, claim.busy, [&] {
        if (o.unlocked) {
            claim.slot = plain::signIn(folder, name);
        } else {
            auto result = store::signIn(folder, name, Wait::retry());
            // A refusal is an answer and not a failure: it returns normally and is not tried
            // again.
            claim.slot = result.refused ? -1 : result.slot;
            // Moved out of the lambda, because the result is destroyed at its end and the lease
            // would go with it.
            lease = std::move(result.lease);
        }
    });
    // Must be stored before arrive(), since the parent reads the claim as soon as everybody has
    // reported.
    claim.latency = static_cast<float>(microsecondsSince(start));
    // Sent after a refusal or a failure too, because the parent waits for as many arrivals as
    // there are children.
    signedIn.arrive();
    signOutGate.wait();
    // A refused or failed process has no slot to give back. It exits with 0 even so, for the
    // parent counts the outcome from the claim and keeps the exit status for sign-outs and
    // crashes.
    if (claim.slot < 0)
        return 0;
    const bool signedOut = tryUpTo100Times(name, claim.busy, [&] {
        if (o.unlocked)
            plain::signOut(folder, claim.slot, name);
        else
            store::signOut(folder, claim.slot, name, Wait::retry());
    });
    return signedOut ? 0 : 4;
}

// Plays the rounds one after the other, each with processes of its own. It looks at the directory
// twice per round: between the gates, when everybody who got in must be listed, and after the
// sign-outs, when nobody may be.
int runDirectory(const Options& o, const std::string& folder)
{
    store::resetDirectory(folder, Wait::retry());
    std::uint64_t signIns = 0, refused = 0, failed = 0, slotsTwice = 0, namesSignedInTwice = 0, namesTwice = 0,
                  claimsLost = 0, lostSignOuts = 0, busy = 0;
    std::vector<double> latencies;
    const auto start = Clock::now();
    bool childrenWell = true;
    for (int round = 0; round < o.rounds; ++round) {
        // Made anew for each round, since a gate opens only once and the claims must start from
        // their defaults.
        StartGate signInGate;
        StartGate signOutGate;
        Arrivals signedIn;
        SharedArray<Claim> claims(static_cast<std::size_t>(o.procs));
        std::vector<pid_t> children;
        for (int p = 0; p < o.procs; ++p)
            children.push_back(spawn([&, p] {
                return signInAndOut(o, folder, p, signInGate, signedIn, signOutGate,
                                    claims[static_cast<std::size_t>(p)]);
            }));
        signInGate.open();
        // From here until the sign-out gate opens every child stands still, so the directory read
        // next can be compared with the claims line by line.
        signedIn.awaitAll(children.size());

        const store::Lines lines = readDirectory(o, folder);
        std::map<int, int> claimants;
        std::map<std::string, int> winners;
        for (int p = 0; p < o.procs; ++p) {
            const Claim& claim = claims[static_cast<std::size_t>(p)];
            // Refused and failed sign-ins are in the percentiles as well, because their time was
            // waited for just the same.
            latencies.push_back(claim.latency);
            busy += claim.busy;
            if (claim.slot == -2) {
                ++failed;
                continue;
            }
            if (claim.slot == -1) {
                ++refused;
                continue;
            }
            // From here on the process believes it is signed in. The maps count these beliefs, and
            // the file is then asked whether it agrees.
            ++signIns;
            ++claimants[claim.slot];
            ++winners[userName(o, p)];
            const auto slot = static_cast<std::size_t>(claim.slot);
            // A process was told a slot, but the line is missing or carries another name. If U1
            // and U2 are both given slot 3 and the file holds U2 there, U1's claim is lost and
            // slot 3 is claimed twice.
            if (slot >= lines.size() || !store::sameName(lines[slot], userName(o, p)))
                ++claimsLost;
        }
        // Counts slots and not claims: a slot held by three processes adds one. The same holds for
        // the names below.
        for (const auto& [slot, count] : claimants)
            slotsTwice += count > 1 ? 1 : 0;
        for (const auto& [name, count] : winners)
            namesSignedInTwice += count > 1 ? 1 : 0;
        // Counts the lines of the file, whereas winners counts what the processes were told. A
        // name may be listed twice though only one process holds it, and the other way round.
        // Empty lines are free slots and are passed over.
        std::map<std::string, int> listed;
        for (const auto& line : lines)
            if (!line.empty())
                ++listed[line];
        for (const auto& [name, count] : listed)
            namesTwice += count > 1 ? 1 : 0;

        signOutGate.open();
        // reapAll stands first so that it runs in every round; behind a false childrenWell the &&
        // would skip it and the second reading would come too early.
        childrenWell = reapAll(children) && childrenWell;
        // Everybody who signed in has signed out by now, so a name still listed is a sign-out that
        // was overwritten or never got through.
        store::Lines after = readDirectory(o, folder);
        bool left = false;
        for (auto& line : after) {
            if (!line.empty()) {
                ++lostSignOuts;
                line.clear();
                left = true;
            }
        }
        // Each round starts from free slots only, so one round's losses do not feed the next.
        if (left)
            store::writeLines(store::userDirectoryPath(folder), after, Wait::retry());
    }
    const double seconds = microsecondsSince(start) / 1e6;
    const double p50 = ms(percentile(latencies, 0.50));
    const double p99 = ms(percentile(latencies, 0.99));

    std::fprintf(stderr,
                 "directory %s: %d processes under %d names, %d rounds in %.2f s, folder %s\n"
                 "  signed in %" PRIu64 ", refused %" PRIu64 ", failed %" PRIu64 ", busy after the retry time %" PRIu64
                 "\n"
                 "  slots claimed twice %" PRIu64 ", names signed in twice %" PRIu64 ", names listed twice %" PRIu64
                 ", claims lost %" PRIu64 ", lost sign-outs %" PRIu64 "\n"
                 "  sign-in p50 %.3f ms p99 %.3f ms\n",
                 o.unlocked ? "unlocked" : "locked", o.procs, o.names, o.rounds, seconds, folder.c_str(), signIns,
                 refused, failed, busy, slotsTwice, namesSignedInTwice, namesTwice, claimsLost, lostSignOuts, p50, p99);
    printRow(o.header, {
                           {"run", std::string("directory ") + (o.unlocked ? "unlocked" : "locked")},
                           {"M", cell("%d", o.procs)},
                           {"names", cell("%d", o.names)},
                           {"rounds", cell("%d", o.rounds)},
                           {"signed in", cell("%" PRIu64, signIns)},
                           {"refused", cell("%" PRIu64, refused)},
                           {"slots claimed twice", cell("%" PRIu64, slotsTwice)},
                           {"names signed in twice", cell("%" PRIu64, namesSignedInTwice)},
                           {"names listed twice", cell("%" PRIu64, namesTwice)},
                           {"claims lost", cell("%" PRIu64, claimsLost)},
                           {"lost sign-outs", cell("%" PRIu64, lostSignOuts)},
                           {"sign-in p50 ms", cell("%.3f", p50)},
                           {"sign-in p99 ms", cell("%.3f", p99)},
                           {"busy timeouts", cell("%" PRIu64, busy)},
                       });

    // Refusals are no fault, because with fewer names than processes they are bound to happen. A
    // failed sign-in does count, for that process never got an answer.
    const bool sound = slotsTwice == 0 && namesSignedInTwice == 0 && namesTwice == 0 && claimsLost == 0 &&
                       lostSignOuts == 0 && failed == 0;
    if (!childrenWell)
        return 2;
    return sound ? 0 : 1;
}

// ---------------------------------------------------------------- liveness

// Times `work` R times; returns the samples in microseconds.
std::vector<double> timed(int rounds, const std::function<void()>& work)
{
    // Keeps every sample, as the percentiles need the whole spread and not a mean.
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(rounds));
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        work();
        samples.push_back(microsecondsSince(start));
    }
    return samples;
}

// Sets up a directory with a known mix of live names and ghosts, then times four operations on it
// one after the other in this one process. The exit code tells whether the refresh saw the mix as
// it was laid out.
int runLiveness(const Options& o, const std::string& folder)
{
    store::Lines names;
    for (int n = 0; n < o.names; ++n)
        names.push_back("USER" + std::to_string(n));
    const std::string directory = store::userDirectoryPath(folder);
    // Written before the byte locks are taken, as these are held on the same file.
    store::writeLines(directory, names, Wait::retry());
    // Every even slot runs: its byte is held, here through a descriptor of this process's own,
    // which conflicts with the probes' as another process's would.
    store::ByteLocks running(directory, true);
    // Slots 0, 2, 4 and so on count as running; the odd ones stay unlocked and are the ghosts. The
    // locks last as long as `running` does, which is until the function returns.
    for (int n = 0; n < o.names; n += 2)
        running.tryLock(store::livenessOffset(n), true);

    std::size_t ghosts = 0;
    const auto listings = timed(o.rounds, [&] {
        const store::Listing listing = store::readListing(folder, Wait::retry());
        // Overwritten in every round, so the number reported and checked is that of the last
        // refresh.
        ghosts = static_cast<std::size_t>(std::count(listing.alive.begin(), listing.alive.end(), false));
    });
    // The same file read without the liveness tries: the difference to the refresh is what those
    // tries cost.
    const auto plainReads = timed(o.rounds, [&] { store::readDirectory(folder, Wait::retry()); });
    store::FileStamp stamp;
    const auto stamps = timed(o.rounds, [&] { stamp = store::fileStamp(directory); });
    // Asks for slot 0 under the name that stands there, so this is the usual case, in which the
    // own line is found in place.
    const auto fullChecks = timed(o.rounds, [&] { store::keepOwnSlot(folder, 0, names[0], Wait::retry()); });

    const auto ms = [](double us) { return us / 1000.0; };
    std::fprintf(stderr, "liveness: %d names, %zu ghosts, %d rounds, folder %s\n", o.names, ghosts, o.rounds,
                 folder.c_str());
    printRow(o.header, {
                           {"run", "liveness"},
                           {"names", cell("%d", o.names)},
                           {"ghosts", cell("%zu", ghosts)},
                           {"rounds", cell("%d", o.rounds)},
                           {"refresh p50 ms", cell("%.3f", ms(percentile(listings, 0.50)))},
                           {"refresh p99 ms", cell("%.3f", ms(percentile(listings, 0.99)))},
                           {"plain read p50 ms", cell("%.3f", ms(percentile(plainReads, 0.50)))},
                           {"stamp p50 us", cell("%.1f", percentile(stamps, 0.50))},
                           {"stamp p99 us", cell("%.1f", percentile(stamps, 0.99))},
                           {"full check p50 ms", cell("%.3f", ms(percentile(fullChecks, 0.50)))},
                       });
    // With 5 names the slots 1 and 3 are ghosts, which is 5 / 2 = 2 after cutting; with 6 names
    // they are 1, 3 and 5. Any other count means that a probe misjudged a name.
    return ghosts == static_cast<std::size_t>(o.names / 2) ? 0 : 1;
}

// Hands the options on when XUMA_STRESS_CROWD is defined; otherwise it says what is needed and
// returns 2, the code for a run that did not take place. The copy and the crowd below do the same.
int runEveryone(const Options& o, const std::string& folder)
{
#ifdef XUMA_STRESS_CROWD
    // The 0 arrives here unchanged, as parseOptions fills in no number of names for this mode.
    return xuma::bench::runEveryone({o.names == 0 ? 1000 : o.names, o.header, o.shareDelayUs}, folder);
#else
    (void)o;
    (void)folder;
    std::fprintf(stderr, "xuma-stress: the line to everyone needs the program's core, built with XUMA_WITH_UI\n");
    return 2;
#endif
}

int runFileCopy(const Options& o, const std::string& folder)
{
#ifdef XUMA_STRESS_CROWD
    // The values are given in the order of FileCopyOptions' fields, so a change of that order has
    // to be followed here.
    return xuma::bench::runFileCopy({o.megabytes, o.header, o.shareDelayUs}, folder);
#else
    (void)o;
    (void)folder;
    std::fprintf(stderr, "xuma-stress: the copy needs the program's core, built with XUMA_WITH_UI\n");
    return 2;
#endif
}

int runCrowd(const Options& o, const std::string& folder)
{
#ifdef XUMA_STRESS_CROWD
    return xuma::bench::runCrowd({o.copies, o.names == 0 ? o.copies : o.names, o.seconds, o.header, o.shareDelayUs},
                                 folder);
#else
    (void)o;
    (void)folder;
    std::fprintf(stderr, "xuma-stress: the crowd needs the program's core, built with XUMA_WITH_UI\n");
    return 2;
#endif
}

}  // namespace

// Reads the options, provides the folder, runs one mode and cleans up. What the mode returns
// becomes the exit code.
int main(int argc, char** argv)
{
    const auto options = parseOptions(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    // Only a folder made here is removed at the end. One given with --dir belongs to the caller
    // and keeps the files of the run.
    const bool ownFolder = options->dir.empty();
    const std::string folder = ownFolder ? makeTempFolder("xuma-stress-") : options->dir;
    // Stays 2 when the mode throws, so an aborted run differs from one that found a fault, which
    // returns 1.
    int code = 2;
    try {
        // The last branch needs no test: parseOptions lets only six modes through, and the other
        // five are named before it.
        if (options->mode == "inbox")
            code = runInbox(*options, folder);
        else if (options->mode == "directory")
            code = runDirectory(*options, folder);
        else if (options->mode == "crowd")
            code = runCrowd(*options, folder);
        else if (options->mode == "everyone")
            code = runEveryone(*options, folder);
        else if (options->mode == "copy")
            code = runFileCopy(*options, folder);
        else
            code = runLiveness(*options, folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xuma-stress: %s\n", e.what());
    }
    // Comes after the try block, so the temporary folder is removed after an exception too.
    if (ownFolder)
        removeFolder(folder);
    return code;
}
