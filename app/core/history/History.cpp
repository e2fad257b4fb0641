#include "History.h"

#include "FileText.h"
#include "TimeBounds.h"
#include "store/Payloads.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>

namespace xuma {

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

}  // namespace

// Lives on the history's thread and owns the one connection there.
class History::Worker : public QObject {
public:
    std::unique_ptr<HistoryStore> store;
    bool opened = false;       // the file is open and what a crash left is made lines
    qint64 runStart = 0;       // the newest line of the earlier runs
    qint64 rewordedUpTo = 0;   // the last line reworded in this run
    bool keptWaiting = false;  // a kept inbox is still to be made lines
    // Writes that found the file held by another connection, in the order asked: they are done,
    // in that order, once it answers, and every later write waits behind them.
    std::deque<Job> waiting;
    std::optional<std::chrono::steady_clock::time_point> busySince;
    QTimer* retry = nullptr;
};

History::History(QString path, bool on, QObject* parent)
    : QObject(parent), path_(std::move(path)), on_(on), thread_(QStringLiteral("history")), worker_(new Worker)
{
    thread_.adopt(worker_);
    thread_.post([this] {
        worker_->retry = new QTimer(worker_);
        worker_->retry->setSingleShot(true);
        worker_->retry->setInterval(timeBounds::kHistoryRetry);
        connect(worker_->retry, &QTimer::timeout, worker_, [this] { retryWaiting(); });
        attempt([this] { open(); });
    });
}

// On the history's thread.
void History::open()
{
    if (!worker_->store)
        worker_->store = std::make_unique<HistoryStore>(path_);
    // What a crash left kept but not yet made lines belongs to the earlier runs.
    worker_->store->expandKept();
    worker_->runStart = worker_->store->lastId();
    worker_->opened = true;
}

// On the history's thread: runs the work; a file another connection holds is tried again later,
// and only one that stays held, or any other failure, ends the history. False when it did not
// succeed now.
bool History::attempt(const std::function<void()>& work)
{
    try {
        work();
        worker_->busySince.reset();
        return true;
    } catch (const HistoryError& e) {
        if (!e.busy())
            fail(e);
        else
            stillBusy();
    }
    return false;
}

void History::stillBusy()
{
    const auto now = std::chrono::steady_clock::now();
    if (!worker_->busySince)
        worker_->busySince = now;
    if (now - *worker_->busySince >= timeBounds::kHistoryBusyGiveUp) {
        fail(HistoryError("another program has held the history's file for too long"));
        return;
    }
    worker_->retry->start();
}

// What was kept before the file was busy is made lines first, then the waiting writes in order.
void History::retryWaiting()
{
    if (failed_)
        return;
    attempt([this] {
        if (!worker_->opened)
            open();
        catchUp();
        while (!worker_->waiting.empty()) {
            worker_->waiting.front()(*worker_->store);
            worker_->waiting.pop_front();
            catchUp();
        }
    });
}

// Every kept inbox made lines: whatever needs every line in place (a line kept, a question)
// comes after them.
void History::catchUp()
{
    if (worker_->keptWaiting) {
        worker_->store->expandKept();
        worker_->keptWaiting = false;
    }
}

// On the history's thread: a write, done now, or kept in memory behind the writes that wait for
// a busy file (`later` makes the copy that owns what `now` only looks at).
void History::write(const Job& now, const std::function<Job()>& later)
{
    if (failed_)
        return;
    const auto wait = [&] {
        worker_->waiting.push_back(later ? later() : now);
        if (!worker_->retry->isActive())
            worker_->retry->start();
    };
    if (!worker_->opened || !worker_->waiting.empty()) {
        wait();
        return;
    }
    try {
        catchUp();
        now(*worker_->store);
        worker_->busySince.reset();
    } catch (const HistoryError& e) {
        if (!e.busy()) {
            fail(e);
            return;
        }
        wait();
        stillBusy();
    }
}

History::~History()
{
    // Behind everything asked for so far.
    thread_.runAndWait([this] {
        // What still waits for a busy file gets one last try.
        if (!worker_->waiting.empty())
            retryWaiting();
        if (worker_->retry != nullptr)
            worker_->retry->stop();
        worker_->store.reset();
        // What is still queued, such as the next piece of a kept inbox, finds the file closed.
        worker_->opened = false;
    });
    // The worker goes with the thread.
    thread_.finish(QDeadlineTimer::Forever);
}

// On the history's thread: the store goes, and the window hears of it once.
void History::fail(const HistoryError& error)
{
    worker_->store.reset();
    worker_->opened = false;
    worker_->waiting.clear();
    worker_->retry->stop();
    const QString why = QString::fromStdString(error.what());
    {
        const QMutexLocker locked(&failureLock_);
        if (!failure_.isEmpty())
            return;
        failure_ = why;
    }
    failed_ = true;
    emit failed(why);
}

QString History::failure() const
{
    const QMutexLocker locked(&failureLock_);
    return failure_;
}

// On the history's thread, a question: answered from the file as it is; a busy file answers
// nothing, and is no failure.
void History::answer(const Job& job)
{
    if (!worker_->opened)
        return;
    try {
        catchUp();
        job(*worker_->store);
    } catch (const HistoryError& e) {
        if (!e.busy())
            fail(e);
    }
}

void History::postAndWait(const std::function<void()>& work)
{
    // Not from the history's own thread; a test that does its file work on the window's thread
    // calls from there, which is another thread as well.
    thread_.runAndWait(work);
}

// Once this returns, the records are in the file or, while another program holds it, in memory
// to be written as soon as it answers: the drain may cut the inbox either way.
void History::keepInbox(const std::string& own, std::string_view inboxBytes)
{
    if (!active() || inboxBytes.empty())
        return;
    const QString ownName = fromFileText(own);
    const qint64 at = now();
    const auto keep = [this, ownName, at](HistoryStore& store, std::string_view bytes) {
        store.keepInbox(ownName, at, bytes);
        worker_->keptWaiting = true;
    };
    postAndWait([&] {
        write([&](HistoryStore& store) { keep(store, inboxBytes); },
              [&] { return [keep, bytes = std::string(inboxBytes)](HistoryStore& store) { keep(store, bytes); }; });
    });
    expandStep();
}

// A piece at a time, each a task of its own: a drain waiting to keep the next inbox waits for
// one piece at most. Whatever needs every line in place (a line kept, a question) makes the rest
// lines first.
void History::expandStep()
{
    thread_.post([this] {
        if (!worker_->opened || !worker_->keptWaiting || !worker_->waiting.empty())
            return;
        // A busy file leaves the pieces kept: the retry makes them lines.
        attempt([this] {
            if (worker_->store->expandOneKept())
                expandStep();
            else
                worker_->keptWaiting = false;
        });
    });
}

void History::keepSent(const std::string& own, const std::string& peer, const std::string& payload)
{
    if (!active() || store::isGamePayload(payload))
        return;
    const HistoryLine line{
        0, now(), fromFileText(own), fromFileText(peer), HistoryLine::Kind::Sent, fromFileText(payload)};
    postAndWait([&] { write(appending(line)); });
}

History::Job History::appending(HistoryLine line)
{
    return [line = std::move(line)](HistoryStore& store) {
        std::vector<HistoryLine> lines{line};
        store.append(lines);
    };
}

void History::givenBack(const std::string& own, std::string_view records)
{
    if (!active())
        return;
    const QString ownName = fromFileText(own);
    postAndWait([&] {
        write([&](HistoryStore& store) { store.givenBack(ownName, records); },
              [&] {
                  return
                      [ownName, bytes = std::string(records)](HistoryStore& store) { store.givenBack(ownName, bytes); };
              });
    });
}

// Every kept inbox is made lines first: the lines to reword are among them.
void History::reword(const QString& own, std::vector<RewordedLine> lines)
{
    if (!active() || lines.empty())
        return;
    QMetaObject::invokeMethod(worker_, [this, own, lines = std::move(lines)] {
        write([this, own, lines](HistoryStore& store) {
            store.expandKept();
            worker_->keptWaiting = false;
            const qint64 after = std::max(worker_->runStart, worker_->rewordedUpTo);
            worker_->rewordedUpTo = store.reword(own, after, lines);
        });
    });
}

void History::keepLocal(const QString& own, const QString& peer, const QString& text)
{
    if (!active())
        return;
    thread_.post([this, job = appending({0, now(), own, peer, HistoryLine::Kind::Local, text})] { write(job); });
}

template <typename Value>
void History::ask(QObject* context, std::function<Value(HistoryStore&)> job, std::function<void(Value)> done,
                  Value none, bool evenWhenOff)
{
    QPointer<QObject> guard(context);
    if (failed_ || (!on_ && !evenWhenOff)) {
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            context, [done = std::move(done), none = std::move(none)]() mutable { done(std::move(none)); },
            Qt::QueuedConnection);
        return;
    }
    // A failure answers with nothing as well, so that a window waiting for the answer goes on.
    thread_.postWithReply(
        [this, guard, job = std::move(job), done = std::move(done), none = std::move(none)]() -> WorkerThread::Reply {
            // Shared, so that a long answer is handed over once.
            auto value = std::make_shared<Value>(none);
            answer([&](HistoryStore& store) { *value = job(store); });
            return [guard, done, value] {
                if (guard)
                    done(std::move(*value));
            };
        });
}

void History::earlier(QObject* context, const QString& own, const QString& peer, qint64 beforeId, int count,
                      std::function<void(Lines)> done)
{
    ask<Lines>(context,
               [this, own, peer, beforeId, count](HistoryStore& store) {
                   return store.before(own, peer, beforeId <= 0 ? worker_->runStart + 1 : beforeId, count);
               },
               std::move(done), {});
}

void History::around(QObject* context, const QString& own, const QString& peer, qint64 id, int count, int most,
                     std::function<void(Lines)> done)
{
    ask<Lines>(context,
               [this, own, peer, id, count, most](HistoryStore& store) {
                   // A line of this run stands below the earlier ones: they are shown up to their last.
                   const qint64 at = std::min(id, worker_->runStart + 1);
                   Lines lines = store.before(own, peer, at, count);
                   Lines after = store.between(own, peer, at, worker_->runStart, most - static_cast<int>(lines.size()));
                   lines.insert(lines.end(), std::make_move_iterator(after.begin()),
                                std::make_move_iterator(after.end()));
                   return lines;
               },
               std::move(done), {});
}

void History::lastLine(QObject* context, std::function<void(qint64)> done)
{
    ask<qint64>(
        context, [](HistoryStore& store) { return store.lastId(); }, std::move(done), 0);
}

void History::search(QObject* context, const QString& own, const QString& words, int count,
                     std::function<void(Lines)> done)
{
    ask<Lines>(context, [own, words, count](HistoryStore& store) { return store.search(own, words, count); },
               std::move(done), {});
}

void History::clear(QObject* context, std::function<void(bool)> done)
{
    ask<bool>(
        context,
        [this](HistoryStore& store) {
            store.clear();
            worker_->runStart = 0;
            return true;
        },
        std::move(done), false, true);
}

void History::whenIdle(QObject* context, std::function<void()> done)
{
    thread_.postWithReply([guard = QPointer<QObject>(context), done = std::move(done)]() -> WorkerThread::Reply {
        return [guard, done] {
            if (guard)
                done();
        };
    });
}

}  // namespace xuma
