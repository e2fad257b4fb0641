// xuma-history-bench: the local history measured on a history of its own in a temporary folder.
//   write:  lines/s appended in batches (one transaction each), and what a drained inbox of
//           100,000 records costs: the single write before the inbox is cut, then its lines.
//           With --journal rollback, as a history on a network file system is kept.
//   open:   a history of N lines (default 1,000,000), all with one peer: the time to read the
//           last 100 lines and a step of 100 older ones from the middle, and the window's time to
//           show them in the conversation view.
//   search: queries over that history, with the full-text index and with the plain scan.
#include "ConversationView.h"
#include "HistoryStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using xuma::HistoryJournal;
using xuma::HistoryLine;
using xuma::HistoryStore;

// Must hold sixteen words, because chatText picks its index modulo 16.
const char* const kWords[] = {"makan", "siang",  "rapat", "besok", "pagi",   "kopi",    "kantor", "laporan",
                              "jalan", "pulang", "hujan", "bos",   "server", "printer", "kabel",  "rumah"};

// A line of chat made of a few words, the same for the same number.
QString chatText(int i)
{
    QString text;
    unsigned x = static_cast<unsigned>(i) * 2654435761u;
    for (int w = 0; w < 6; ++w) {
        text += QString::fromLatin1(kWords[x % 16]) + QLatin1Char(' ');
        x = x * 1103515245u + 12345u;
    }
    return text + QString::number(i);
}

// Makes lines number from to from + count - 1, so successive batches join without a gap. The times
// climb by one per line, and odd numbers are sent while even ones are received.
std::vector<HistoryLine> batch(int from, int count)
{
    std::vector<HistoryLine> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = from; i < from + count; ++i) {
        lines.push_back({0, 1700000000000LL + i, QStringLiteral("ALICE"), QStringLiteral("BOB"),
                         i % 2 ? HistoryLine::Kind::Sent : HistoryLine::Kind::Received, chatText(i)});
    }
    return lines;
}

double msSince(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The best of a few runs: what the work costs, not what the machine's other load adds.
double bestMs(int runs, const std::function<void()>& work)
{
    // Larger than any real run in milliseconds, so the first run always replaces it.
    double best = 1e18;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        work();
        best = std::min(best, msSince(clock));
    }
    return best;
}

// The last batch is cut to what is left: 200,000 lines in batches of 128 are 1562 full batches and
// one of 64.
void fill(HistoryStore& store, int lines, int perBatch)
{
    for (int done = 0; done < lines; done += perBatch) {
        // The lines are made inside the measured time, so the figures of write include the cost of
        // building the texts as well as that of storing them.
        std::vector<HistoryLine> next = batch(done, std::min(perBatch, lines - done));
        store.append(next);
    }
}

void write(const QString& folder, HistoryJournal journal)
{
    const char* kept = journal == HistoryJournal::Wal ? "" : ", rollback journal";
    for (int perBatch : {128, 1000, 10000}) {
        // Each batch size gets a database file of its own, so no run starts on the lines that an
        // earlier one left.
        HistoryStore store(folder + QStringLiteral("/write-%1.sqlite").arg(perBatch),
                           HistoryStore::Search::FullTextWhereAvailable, journal);
        const int lines = 200000;
        QElapsedTimer clock;
        clock.start();
        fill(store, lines, perBatch);
        std::printf("| write | %d lines in batches of %d%s | %.0f ms | %.0f lines/s |\n", lines, perBatch, kept,
                    msSince(clock), lines / (msSince(clock) / 1000.0));
    }
    HistoryStore store(folder + QStringLiteral("/inbox.sqlite"), HistoryStore::Search::FullTextWhereAvailable, journal);
    std::string inbox;
    // A record is two lines, the sender and then the text, each ended by CR LF. The text is built
    // before the clock starts.
    for (int i = 0; i < 100000; ++i)
        inbox += "BOB\r\n" + chatText(i).toStdString() + "\r\n";
    QElapsedTimer clock;
    clock.start();
    store.keepInbox(QStringLiteral("ALICE"), 1, inbox);
    const double keptMs = msSince(clock);
    // The two steps are timed apart: keepInbox is what has to be done before the inbox may be cut,
    // while expandKept turns the kept text into lines afterwards.
    clock.restart();
    store.expandKept();
    const double linesMs = msSince(clock);
    std::printf("| write | a drained inbox of 100,000 records (%.1f MB)%s: kept before the cut | %.1f ms | |\n",
                double(inbox.size()) / 1e6, kept, keptMs);
    std::printf("| write | the same inbox made lines%s | %.0f ms | %.0f lines/s |\n", kept, linesMs,
                100000 / (linesMs / 1000.0));
}

// Gives the view its texts in the form BOB] "makan 0", with the peer first whether the line was
// sent or received.
QStringList shown(const std::vector<HistoryLine>& lines)
{
    QStringList texts;
    for (const HistoryLine& line : lines)
        texts << line.peer + QStringLiteral("] \"") + line.text + QLatin1Char('"');
    return texts;
}

void openAndSearch(const QString& folder, int lines, bool doOpen, bool doSearch)
{
    // The filling store lives in a scope of its own and is closed before the measured one opens
    // the same file, so the readings below do not run on the object that wrote the lines.
    const QString path = folder + QStringLiteral("/big.sqlite");
    {
        HistoryStore store(path);
        QElapsedTimer clock;
        clock.start();
        fill(store, lines, 50000);
        std::fprintf(stderr, "filled %d lines in %.0f ms\n", lines, msSince(clock));
    }
    HistoryStore store(path);
    const qint64 last = store.lastId();
    if (doOpen) {
        std::vector<HistoryLine> latest;
        // The bound is last + 1 so that the newest line is itself among the hundred. The result is
        // kept, as the view is filled from it below.
        const double readMs = bestMs(5, [&] { latest = store.before("ALICE", "BOB", last + 1, 100); });
        // Half of the last id lands mid-history, where a step back has as many lines after it as
        // before it. Its result is dropped, for only the reading time counts.
        const double stepMs = bestMs(5, [&] { store.before("ALICE", "BOB", last / 2, 100); });
        xuma::ConversationView view;
        view.resize(378, 105);
        view.show();
        view.setWholeText(QStringLiteral("|>-<|"));
        // processEvents belongs inside the timed work: Qt leaves layout and painting to the event
        // loop, and without it much of the showing would fall outside the figure.
        const double showMs = bestMs(5, [&] {
            view.showEarlier(shown(latest));
            QApplication::processEvents();
        });
        // Hands the view the same hundred lines in each run, since the cost of showing depends on
        // their number and length and not on their age.
        const double olderMs = bestMs(5, [&] {
            view.addOlder(shown(latest));
            QApplication::processEvents();
        });
        std::printf("| open | %d lines with one peer: the last 100 read | %.2f ms | history thread |\n", lines, readMs);
        std::printf("| open | a step of 100 older lines read, mid-history | %.2f ms | history thread |\n", stepMs);
        std::printf("| open | the last 100 shown in the view | %.2f ms | window |\n", showMs);
        std::printf("| open | a step of 100 older shown above them | %.2f ms | window |\n", olderMs);
    }
    if (!doSearch)
        return;
    // A second store on the same file, so both ways of searching see identical lines.
    HistoryStore plain(path, HistoryStore::Search::Plain);
    // The queries differ in how much they match: "laporan" stands in 6 of every 16 lines, both
    // words together in 4 of 16, "lapo" is only the beginning of a word, "999999" is the number of
    // the last line of the default million, and "tidakada" is in no line.
    for (const char* words : {"laporan", "laporan printer", "lapo", "999999", "tidakada"}) {
        for (HistoryStore* s : {&store, &plain}) {
            std::size_t found = 0;
            const double ms = bestMs(3, [&] { found = s->search("ALICE", QString::fromLatin1(words), 200).size(); });
            // Asks the store which way it searches instead of going by the loop position, so the
            // row stays true where the full-text index is not available.
            std::printf("| search | \"%s\" over %d lines, %s | %.1f ms | %zu shown |\n", words, lines,
                        s->fullText() ? "full-text index" : "plain scan", ms, found);
        }
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[])
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // A platform set by the caller is kept, so the view can also be measured on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: xuma-history-bench write|open|search|all [--lines N] [--journal wal|rollback] [--header]\n",
                   stderr);
        return 2;
    }
    const std::string mode = argv[1];
    int lines = 1000000;
    bool header = false;
    HistoryJournal journal = HistoryJournal::Wal;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lines" && i + 1 < argc)
            lines = std::atoi(argv[++i]);
        else if (arg == "--journal" && i + 1 < argc) {
            const std::string name = argv[++i];
            if (name != "wal" && name != "rollback") {
                std::fputs("--journal: wal or rollback\n", stderr);
                return 2;
            }
            journal = name == "wal" ? HistoryJournal::Wal : HistoryJournal::Rollback;
        } else if (arg == "--header")
            header = true;
    }
    if (header)
        std::puts("| run | what | time | |\n|---|---|--:|--:|");
    // Deletes the folder and the databases in it when main returns. The stores are locals of the
    // functions called below and are closed by then.
    QTemporaryDir root;
    const QString folder = root.path();
    if (mode == "write" || mode == "all")
        write(folder, journal);
    if (mode == "open" || mode == "search" || mode == "all")
        openAndSearch(folder, lines, mode != "search", mode != "open");
    return 0;
}
