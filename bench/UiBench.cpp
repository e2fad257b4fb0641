// xuma-ui-bench: the real main window on a data folder, measured as a user feels it.
//   stall:   every open of a data-folder file takes 200 ms, as on a far or busy share; for a
//            while the window signs in, polls, refreshes and receives a record every 300 ms
//            from another instance. Reports how late a 5 ms heartbeat timer on the
//            user-interface thread ever ran: how long the window stood still.
//   latency: records sent one by one on the local disk; the time from a sender's append
//            returning to the receiver's dispatch of that record, with change notices and
//            with the one-second poll alone.
//   flood:   what a broken or hostile peer can write, on the real share thread: a 1 MB line and
//            a 1 MB name from the current peer, 100,000 records of 200 bytes, 20,000 distinct
//            senders, and once 500,000 distinct senders in one drain. Reports the longest stall of the window's thread while each is handed
//            over, and the memory the program holds after five of each. With --history, the
//            window keeps its history (in the bench's temporary folder) as the program does.
//   directory: a user directory of N lines, blank and named: the longest stall of the window's
//            thread as the online list shows it, refreshes it unchanged and with one line more.
//   typing:  one key typed into a message field that already holds the longest line a field
//            takes, of characters the files' code page has or lacks: the window's time from the
//            key to the marks and the note in place.
#include "Clicks.h"
#include "Dialogs.h"
#include "FindControl.h"
#include "History.h"
#include "ShareThread.h"
#include "ShareWatcher.h"
#include "Messenger.h"
#include "Unit1.h"
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LineFile.h"
#include "store/LockedFile.h"
#include "store/TestHooks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QFile>
#include <QListWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using xuma::testing::click;
using xuma::testing::clickRow;
using xuma::testing::control;

namespace {

// Boxes would stop the measurement: what they would say goes to standard error.
class PrintedDialogs : public xuma::Dialogs {
public:
    void warning(QWidget*, const QString& text, const QString&) override { print(text); }
    void error(QWidget*, const QString& text, const QString&) override { print(text); }
    bool question(QWidget*, const QString& text, const QString&) override
    {
        print(text);
        return false;
    }

private:
    static void print(const QString& text) { std::fprintf(stderr, "box: %s\n", qPrintable(text)); }
};

std::atomic<int> openDelayMs{0};

void slowOpen(const std::string&)
{
    if (const int delay = openDelayMs.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds patience)
{
    const auto until = Clock::now() + patience;
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// One signed-in window on the folder, on a share thread of its own, with or without notices;
// or, for comparison, with every file access on the user-interface thread as it used to be.
struct Window {
    enum class Work {
        ShareThread,
        ShareThreadPollOnly,
        UiThread
    };

    // With a history path, the window keeps its history there, as the program does by default.
    Window(const std::string& folder, Work work, const QString& historyPath = {})
    {
        if (work == Work::UiThread) {
            share = std::make_unique<xuma::ImmediateRunner>();
        } else {
            auto shareThread = std::make_unique<xuma::ShareThread>();
            if (work == Work::ShareThread)
                watcher = std::make_unique<xuma::ShareWatcher>(*shareThread);
            share = std::move(shareThread);
        }
        messenger = std::make_unique<xuma::Messenger>(folder, *share, watcher.get(), dialogs);
        form = std::make_unique<xuma::TForm1>(*messenger, dialogs, QStringLiteral("xuma"));
        messenger->start();
        if (!historyPath.isEmpty()) {
            history = std::make_unique<xuma::History>(historyPath, true);
            messenger->setHistory(history.get());
            form->showHistory(nullptr);
        }
        form->show();
        control<QLineEdit>(*form, "nama1")->setText(QStringLiteral("ALICE"));
        click(control<QPushButton>(*form, "Button19"));
        if (!waitFor([&] { return form->signedIn(); }, 30s)) {
            std::fputs("sign-in did not finish\n", stderr);
            std::exit(2);
        }
    }
    ~Window()
    {
        form.reset();
        messenger.reset();
        watcher.reset();
        if (auto* thread = dynamic_cast<xuma::ShareThread*>(share.get()))
            thread->finish(0ms);
        history.reset();
    }

    PrintedDialogs dialogs;
    std::unique_ptr<xuma::ShareRunner> share;
    std::unique_ptr<xuma::ShareWatcher> watcher;
    std::unique_ptr<xuma::Messenger> messenger;
    std::unique_ptr<xuma::TForm1> form;
    std::unique_ptr<xuma::History> history;
};

const char* nameOf(Window::Work work)
{
    switch (work) {
    case Window::Work::ShareThread:
        return "share thread, change notices";
    case Window::Work::ShareThreadPollOnly:
        return "share thread, one-second poll alone";
    case Window::Work::UiThread:
        return "file work on the window's thread";
    }
    return "";
}

void stall(const std::string& folder, Window::Work work, int seconds)
{
    xuma::store::writeLines(xuma::store::userDirectoryPath(folder), {}, xuma::store::Wait::retry());
    Window window(folder, work);
    openDelayMs = 200;

    std::atomic<bool> sending{true};
    std::atomic<int> sent{0};
    std::thread sender([&] {
        while (sending) {
            try {
                xuma::store::appendRecord(folder, 0, "BOB", "hi " + std::to_string(sent), xuma::store::Wait::retry());
                ++sent;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "send: %s\n", e.what());
            }
            std::this_thread::sleep_for(300ms);
        }
    });

    int received = 0;
    QObject::connect(&window.messenger->inbound(), &xuma::Inbound::recordsArrived,
                     [&](const std::vector<xuma::ReceivedLine>& records) { received += int(records.size()); });
    QTimer refresh;  // a user pressing refresh now and then
    QObject::connect(&refresh, &QTimer::timeout, [&] { click(control<QPushButton>(*window.form, "Button20")); });
    refresh.start(2000);

    double worstMs = 0;
    auto last = Clock::now();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(now - last).count() - 5.0);
        last = now;
    });
    heartbeat.start(5);
    last = Clock::now();
    waitFor([] { return false; }, std::chrono::seconds(seconds));
    heartbeat.stop();
    refresh.stop();
    sending = false;
    sender.join();
    openDelayMs = 0;
    std::printf("| stall | %s | %d | 200 | %d | %d | %.1f |\n", nameOf(work), seconds, sent.load(), received, worstMs);
    std::fflush(stdout);
}

void latency(const std::string& folder, Window::Work work, int records, int everyMs)
{
    xuma::store::writeLines(xuma::store::userDirectoryPath(folder), {}, xuma::store::Wait::retry());
    Window window(folder, work);

    std::vector<std::atomic<Clock::rep>> sentAt(static_cast<std::size_t>(records));
    std::vector<double> latenciesMs;
    QObject::connect(&window.messenger->inbound(), &xuma::Inbound::recordsArrived,
                     [&](const std::vector<xuma::ReceivedLine>& arrived) {
                         const auto now = Clock::now().time_since_epoch().count();
                         for (const auto& arrival : arrived) {
                             const auto seq = static_cast<std::size_t>(std::stoi(arrival.record.payload));
                             const Clock::duration took(std::max<Clock::rep>(0, now - sentAt[seq].load()));
                             latenciesMs.push_back(std::chrono::duration<double, std::milli>(took).count());
                         }
                     });
    std::thread sender([&] {
        for (int seq = 0; seq < records; ++seq) {
            // Stored first: the receiver may see the record before the append has returned.
            sentAt[static_cast<std::size_t>(seq)] = Clock::now().time_since_epoch().count();
            xuma::store::appendRecord(folder, 0, "BOB", std::to_string(seq), xuma::store::Wait::retry());
            sentAt[static_cast<std::size_t>(seq)] = Clock::now().time_since_epoch().count();
            std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
        }
    });
    waitFor([&] { return latenciesMs.size() >= std::size_t(records); },
            std::chrono::milliseconds(records * everyMs + 30000));
    sender.join();
    std::printf("| latency | %s | %d | %zu | %.1f | %.1f | %.1f |\n", nameOf(work), records, latenciesMs.size(),
                percentile(latenciesMs, 0.5), percentile(latenciesMs, 0.99),
                latenciesMs.empty() ? 0.0 : *std::max_element(latenciesMs.begin(), latenciesMs.end()));
    std::fflush(stdout);
}

// Fills the own inbox with records from the senders, round robin, each line "<sender> <n>".
void fillInbox(const std::string& folder, int slot, int records, int senders, int firstNumber = 0)
{
    std::string bytes;
    for (int i = 0; i < records; ++i) {
        const std::string sender = "S" + std::to_string(i % senders);
        bytes += sender + "\r\nline " + std::to_string(firstNumber + i) + " from " + sender + "\r\n";
    }
    QFile file(QString::fromStdString(xuma::store::inboxPath(folder, slot)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        std::exit(2);
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    QCoreApplication::processEvents();  // what the work left for the event loop: the repaint
    return double(clock.nsecsElapsed()) / 1e6;
}

// A poll tick, and the event loop until what it drained is all handed to the window.
void pollAndHandOver(Window& window)
{
    window.form->TimerTimer();
    waitFor([&] { return !window.messenger->inbound().busy(); }, 600s);
}

// One drain of many chat records into conversations; then one conversation of many lines:
// adding a line to it, and switching to it.
void conversations(const std::string& folder, int records, int senders, int longLines)
{
    xuma::store::writeLines(xuma::store::userDirectoryPath(folder), {}, xuma::store::Wait::retry());
    Window window(folder, Window::Work::UiThread);  // one drain, measured alone
    xuma::TForm1& form = *window.form;
    control<QTimer>(form, "Timer")->stop();
    control<QTimer>(form, "Timer1")->stop();

    // S0 is the current conversation, so its lines are also shown.
    fillInbox(folder, 0, 1, 1);
    form.TimerTimer();
    clickRow(control<QListWidget>(form, "ListBox1"), 0);
    fillInbox(folder, 0, records, senders);
    const double drainMs = millisecondsOf([&] { pollAndHandOver(window); });
    std::printf("| drain | %d chat records from %d senders, one drain | %.1f ms | %.1f us per record |\n", records,
                senders, drainMs, drainMs * 1000.0 / records);

    // A conversation of many lines with S0, current: its view and transcript hold them all.
    for (int done = 0; done < longLines; done += 10000) {
        fillInbox(folder, 0, std::min(10000, longLines - done), 1, done);
        pollAndHandOver(window);
    }
    QCoreApplication::processEvents();  // the view's layout of the lines so far, not measured
    fillInbox(folder, 0, 1, 1, longLines);
    const double addMs = millisecondsOf([&] { form.TimerTimer(); });
    std::printf("| add | one line to a conversation of %d lines | %.1f ms | |\n", longLines, addMs);
    clickRow(control<QListWidget>(form, "ListBox1"), 1);
    QCoreApplication::processEvents();
    const double switchMs = millisecondsOf([&] { clickRow(control<QListWidget>(form, "ListBox1"), 0); });
    std::printf("| switch | to the conversation of %d lines (%zu bytes of transcript) | %.1f ms | |\n", longLines,
                window.messenger->conversations().all()[0].transcript.size(), switchMs);
    std::fflush(stdout);
}

// The processor time the calling thread has used, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// How late a 5 ms timer on the window's thread ever ran while it was on, and the most processor
// time the thread used between two of its ticks: the window's own work, whatever else the
// machine was busy with.
class Heartbeat {
public:
    Heartbeat()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double cpu = threadCpuMs();
            worstMs_ = std::max(worstMs_, std::chrono::duration<double, std::milli>(now - last_).count() - 5.0);
            worstCpuMs_ = std::max(worstCpuMs_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
        });
        last_ = Clock::now();
        lastCpu_ = threadCpuMs();
        timer_.start(5);
    }
    double worstMs() const { return worstMs_; }
    double worstCpuMs() const { return worstCpuMs_; }

private:
    QTimer timer_;
    Clock::time_point last_;
    double lastCpu_ = 0;
    double worstMs_ = 0;
    double worstCpuMs_ = 0;
};

double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// One flood: the bytes land in the own inbox at once, under the lock, as a peer's script would
// put them there; the window drains them on its change notice.
struct Flood {
    double stallMs;
    double workMs;
    double handOverMs;
};

Flood flood(const std::string& folder, Window& window, const std::string& bytes, std::size_t records)
{
    std::size_t received = 0;
    const auto counting =
        QObject::connect(&window.messenger->inbound(), &xuma::Inbound::recordsArrived,
                         [&](const std::vector<xuma::ReceivedLine>& slice) { received += slice.size(); });
    std::thread peer([&] {
        xuma::store::LockedFile file(xuma::store::inboxPath(folder, 0), xuma::store::LockedFile::Access::Modify,
                                     xuma::store::Wait::retry());
        file.append(bytes);
        file.close();
    });
    peer.join();  // the window's thread waits here: not measured
    QElapsedTimer clock;
    Heartbeat heartbeat;
    clock.start();
    if (!waitFor([&] { return received >= records && !window.messenger->inbound().busy(); }, 600s))
        std::fprintf(stderr, "flood: %zu of %zu records handed over\n", received, records);
    const double handOverMs = double(clock.nsecsElapsed()) / 1e6;
    waitFor([] { return false; }, 500ms);  // the layout and paint that follow count too
    const Flood result{heartbeat.worstMs(), heartbeat.worstCpuMs(), handOverMs};
    QObject::disconnect(counting);
    return result;
}

// Records of `size` bytes each, lines included, from the sender the function names.
std::string recordsOf(std::size_t count, std::size_t size, const std::function<std::string(std::size_t)>& sender)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = sender(i);
        std::string payload = "line " + std::to_string(i) + " ";
        payload.resize(std::max(size, name.size() + payload.size() + 4) - name.size() - 4, 'x');
        bytes += name + "\r\n" + payload + "\r\n";
    }
    return bytes;
}

void floods(const std::string& folder, int repeats, const QString& historyPath)
{
    xuma::store::writeLines(xuma::store::userDirectoryPath(folder), {}, xuma::store::Wait::retry());
    Window window(folder, Window::Work::ShareThread, historyPath);
    const char* run = historyPath.isEmpty() ? "flood" : "flood, history on";
    xuma::TForm1& form = *window.form;
    form.resize(720, 160);
    // BOB is the current peer: his lines are also shown.
    flood(folder, window, "BOB\r\nhi\r\n", 1);
    clickRow(control<QListWidget>(form, "ListBox1"), 0);

    struct Kind {
        const char* what;
        std::size_t records;
        std::function<std::string(int round)> bytes;
        int rounds = 0;  // at most this many floods of the kind; 0: as many as asked for
    };
    const std::string megabyte(1 << 20, 'x');
    std::string megabyteOfWords;
    while (megabyteOfWords.size() < megabyte.size())
        megabyteOfWords += "word ";
    const Kind kinds[] = {
        {"one line of 1 MB without a blank, from the current peer", 1,
         [&](int) { return "BOB\r\n" + megabyte + "\r\n"; }},
        {"one line of 1 MB of words, from the current peer", 1,
         [&](int) { return "BOB\r\n" + megabyteOfWords + "\r\n"; }},
        {"one record from a new sender with a name of 1 MB", 1,
         [&](int round) { return std::to_string(round) + megabyte + "\r\nhi\r\n"; }},
        {"2,000 lines of 32,767 characters from the current peer", 2000,
         [&](int) {
             return recordsOf(2000, xuma::store::kLongestPayload + 9, [](std::size_t) { return std::string("BOB"); });
         }},
        {"100,000 records of 200 bytes from the current peer", 100000,
         [&](int) { return recordsOf(100000, 200, [](std::size_t) { return std::string("BOB"); }); }},
        {"20,000 new senders, one record of 200 bytes each", 20000,
         [&](int round) {
             return recordsOf(20000, 200,
                              [round](std::size_t i) { return "P" + std::to_string(round) + "-" + std::to_string(i); });
         }},
        {"500,000 new senders in one drain, one record of 40 bytes each", 500000,
         [&](int round) {
             return recordsOf(500000, 40,
                              [round](std::size_t i) { return "Q" + std::to_string(round) + "-" + std::to_string(i); });
         },
         1},
    };
    for (const Kind& kind : kinds) {
        Flood worst{0, 0, 0};
        const int rounds = kind.rounds == 0 ? repeats : std::min(repeats, kind.rounds);
        for (int round = 0; round < rounds; ++round) {
            const Flood one = flood(folder, window, kind.bytes(round), kind.records);
            worst = {std::max(worst.stallMs, one.stallMs), std::max(worst.workMs, one.workMs),
                     std::max(worst.handOverMs, one.handOverMs)};
        }
        std::printf("| %s | %s | %d | %.1f | %.1f | %.0f | %zu | %.0f |\n", run, kind.what, rounds, worst.stallMs,
                    worst.workMs, worst.handOverMs, window.messenger->conversations().all().size(),
                    residentMegabytes());
        std::fflush(stdout);
    }
}

// The online list over a user directory of `lines` lines, blank or named ("USER<n>"), on the
// real share thread: the window, up and showing an empty directory, as a refresh finds the large
// one, as the next finds it unchanged, and as the next finds one line more. Reports how long the
// window's thread stood still meanwhile, and its own work between two heartbeats.
void directory(const std::string& folder, std::size_t lines, bool named)
{
    xuma::store::writeLines(xuma::store::userDirectoryPath(folder), {}, xuma::store::Wait::retry());
    std::string bytes;
    bytes.reserve(lines * 12);
    for (std::size_t line = 0; line < lines; ++line)
        bytes += (named ? "USER" + std::to_string(line) : std::string()) + "\r\n";
    auto write = [&](QIODevice::OpenMode mode, const std::string& text) {
        QFile file(QString::fromStdString(xuma::store::userDirectoryPath(folder)));
        if (!file.open(mode) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            std::exit(2);
    };

    PrintedDialogs dialogs;
    xuma::ShareThread share;
    double worstMs = 0, worstCpuMs = 0;
    {
        int readings = 0;
        xuma::Messenger messenger(folder, share, nullptr, dialogs);
        xuma::TForm1 form(messenger, dialogs, QStringLiteral("xuma"));
        messenger.start();
        control<QTimer>(form, "Timer1")->stop();
        QObject::connect(&messenger.session(), &xuma::Session::onlineListChanged, [&] { ++readings; });
        auto reading = [&](int count) {
            if (!waitFor([&] { return readings >= count; }, 600s))
                std::fprintf(stderr, "directory: reading %d did not come\n", count);
            waitFor([] { return false; }, 300ms);  // the layout and paint that follow count too
        };
        form.show();
        reading(1);
        write(QIODevice::WriteOnly | QIODevice::Truncate, bytes);
        Heartbeat heartbeat;
        for (int refresh = 2; refresh <= 4; ++refresh) {
            if (refresh == 4)
                write(QIODevice::Append, "ONE MORE\r\n");
            click(control<QPushButton>(form, "Button20"));
            reading(refresh);
        }
        worstMs = heartbeat.worstMs();
        worstCpuMs = heartbeat.worstCpuMs();
    }
    share.finish();
    std::printf("| directory | %zu | %s | %.1f | %.1f | %.1f |\n", lines, named ? "named" : "blank",
                double(bytes.size()) / (1 << 20), worstMs, worstCpuMs);
    std::fflush(stdout);
}

// One key typed at the end of the message field, which holds `text`, until the marks that follow
// it are made and painted: the median and the longest of `keys` keys, in milliseconds.
void typing(const std::string& folder, const char* what, const QString& text, int keys)
{
    PrintedDialogs dialogs;
    xuma::ImmediateRunner share;
    xuma::Messenger messenger(folder, share, nullptr, dialogs);
    xuma::TForm1 form(messenger, dialogs, QStringLiteral("xuma"));
    messenger.start();
    control<QTimer>(form, "Timer1")->stop();
    form.show();
    waitFor([] { return false; }, 200ms);
    QLineEdit* field = control<QLineEdit>(form, "Edit1");
    std::vector<double> times;
    for (int key = 0; key < keys; ++key) {
        field->setText(text);
        field->setFocus();
        field->end(false);
        QCoreApplication::processEvents();
        const QString typed = key % 2 == 0 ? QStringLiteral("a") : QString(QChar(0x0416));
        times.push_back(millisecondsOf([&] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, typed);
            QApplication::sendEvent(field, &press);
            QCoreApplication::processEvents();  // the marks follow the change, queued
            field->repaint();
        }));
    }
    std::printf("| typing | %s | %lld | %d | %.1f | %.1f |\n", what, static_cast<long long>(text.size()), keys,
                percentile(times, 0.5), percentile(times, 1.0));
    std::fflush(stdout);
}

void typings(const std::string& folder, int keys)
{
    xuma::store::writeLines(xuma::store::userDirectoryPath(folder), {}, xuma::store::Wait::retry());
    const qsizetype longest = xuma::store::kLongestPayload - 1;  // the field's own limit, less the key typed
    auto repeated = [longest](const QString& unit) {
        QString text;
        while (text.size() + unit.size() <= longest)
            text += unit;
        return text;
    };
    typing(folder, "the code page's letters", repeated(QStringLiteral("word ")), keys);
    typing(folder, "Cyrillic words", repeated(QString::fromUtf8("\u0441\u043b\u043e\u0432\u043e ")), keys);
    typing(folder, "Cyrillic without a blank", repeated(QString(QChar(0x0416))), keys);
    typing(folder, "emoji", repeated(QString::fromUtf8("\U0001F600")), keys);
}

int usage()
{
    std::fputs("usage: xuma-ui-bench stall [--seconds S] [--header]\n"
               "       xuma-ui-bench latency [--records N] [--every MS] [--header]\n"
               "       xuma-ui-bench conversations [--records N] [--senders S] [--lines L] [--header]\n"
               "       xuma-ui-bench flood [--repeats R] [--history] [--header]\n"
               "       xuma-ui-bench directory [--lines N] [--header]\n"
               "       xuma-ui-bench typing [--repeats R] [--header]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    int seconds = 20, records = 1000, everyMs = 20, senders = 50, lines = 100000, repeats = 5;
    bool header = false;
    bool withHistory = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--header")
            header = true;
        else if (arg == "--history")
            withHistory = true;
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (arg == "--records" && i + 1 < argc)
            records = std::atoi(argv[++i]);
        else if (arg == "--senders" && i + 1 < argc)
            senders = std::atoi(argv[++i]);
        else if (arg == "--lines" && i + 1 < argc)
            lines = std::atoi(argv[++i]);
        else if (arg == "--repeats" && i + 1 < argc)
            repeats = std::atoi(argv[++i]);
        else if (arg == "--every" && i + 1 < argc)
            everyMs = std::atoi(argv[++i]);
        else
            return usage();
    }
    xuma::store::testHooks::beforeOpen = slowOpen;
    QTemporaryDir root;
    const std::string folder = QDir(root.path()).filePath(QStringLiteral("data")).toStdString() + "/";
    QDir().mkpath(QString::fromStdString(folder));

    if (mode == "stall") {
        if (header)
            std::puts(
                "| run | file work | seconds | open delay ms | records sent | records received | longest stall ms |\n"
                "|---|---|--:|--:|--:|--:|--:|");
        stall(folder, Window::Work::UiThread, seconds);
        stall(folder, Window::Work::ShareThread, seconds);
    } else if (mode == "latency") {
        if (header)
            std::puts("| run | delivery | records | delivered | median ms | p99 ms | max ms |\n"
                      "|---|---|--:|--:|--:|--:|--:|");
        latency(folder, Window::Work::ShareThread, records, everyMs);
        latency(folder, Window::Work::ShareThreadPollOnly, records, everyMs);
    } else if (mode == "conversations") {
        if (header)
            std::puts("| run | what | time | per record |\n|---|---|--:|--:|");
        conversations(folder, records == 1000 ? 10000 : records, senders, lines);
    } else if (mode == "flood") {
        if (header)
            std::puts(
                "| run | what | floods | longest stall ms | longest work ms | longest hand-over ms | conversations | "
                "RSS MB after |\n"
                "|---|---|--:|--:|--:|--:|--:|--:|");
        // The history in the bench's own temporary place, never the user's.
        floods(folder, repeats,
               withHistory ? QDir(root.path()).filePath(QStringLiteral("home/xuma/history.sqlite")) : QString());
    } else if (mode == "directory") {
        if (header)
            std::puts("| run | lines | lines are | MB | longest stall ms | longest work ms |\n"
                      "|---|--:|---|--:|--:|--:|");
        for (const bool named : {false, true})
            directory(folder, std::size_t(lines), named);
    } else if (mode == "typing") {
        if (header)
            std::puts("| run | text | characters | keys | median ms | longest ms |\n|---|---|--:|--:|--:|--:|");
        typings(folder, repeats * 4);
    } else {
        return usage();
    }
    return 0;
}
