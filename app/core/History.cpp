#include "History.h"

#include "FileText.h"
#include "store/Payloads.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>

namespace xuma {

namespace {

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

// Lives on the history's thread and owns the one connection there.
class History::Worker : public QObject {
public:
    std::unique_ptr<HistoryStore> store;
    qint64 runStart = 0;       // the newest line of the earlier runs
    bool keptWaiting = false;  // a kept inbox is still to be made lines
};

History::History(QString path, bool on, QObject* parent)
    : QObject(parent), path_(std::move(path)), on_(on), thread_(new QThread(this)), worker_(new Worker)
{
    thread_->setObjectName(QStringLiteral("history"));
    worker_->moveToThread(thread_);
    thread_->start();
    QMetaObject::invokeMethod(worker_, [this] {
        try {
            worker_->store = std::make_unique<HistoryStore>(path_);
            // What a crash left kept but not yet made lines belongs to the earlier runs.
            worker_->store->expandKept();
            worker_->runStart = worker_->store->lastId();
        } catch (const HistoryError& e) {
            fail(e);
        }
    });
}

History::~History()
{
    // Behind everything asked for so far: quit() would end the thread's loop with work still
    // queued.
    QMetaObject::invokeMethod(worker_, [this] { worker_->store.reset(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;
}

// On the history's thread: the store goes, and the window hears of it once.
void History::fail(const HistoryError& error)
{
    worker_->store.reset();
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

void History::post(std::function<void(HistoryStore&)> job)
{
    QMetaObject::invokeMethod(worker_, [this, job = std::move(job)] {
        if (!worker_->store)
            return;
        try {
            if (worker_->keptWaiting) {
                worker_->keptWaiting = false;
                worker_->store->expandKept();
            }
            job(*worker_->store);
        } catch (const HistoryError& e) {
            fail(e);
        }
    });
}

void History::postAndWait(std::function<void(HistoryStore&)> job)
{
    // The blocking call may not come from the history's own thread; a test that does its file work
    // on the window's thread calls from there, which is another thread as well.
    QMetaObject::invokeMethod(
        worker_,
        [this, &job] {
            if (!worker_->store)
                return;
            try {
                job(*worker_->store);
            } catch (const HistoryError& e) {
                fail(e);
            }
        },
        Qt::BlockingQueuedConnection);
}

void History::keepInbox(const std::string& own, std::string_view inboxBytes)
{
    if (!active() || inboxBytes.empty())
        return;
    const QString ownName = fromFileText(own);
    postAndWait([&](HistoryStore& store) {
        store.keepInbox(ownName, now(), inboxBytes);
        worker_->keptWaiting = true;
    });
    expandStep();
}

// A piece at a time, each a task of its own: a drain waiting to keep the next inbox waits for
// one piece at most. Whatever needs every line in place (a line kept, a question) makes the rest
// lines first.
void History::expandStep()
{
    QMetaObject::invokeMethod(worker_, [this] {
        if (!worker_->store || !worker_->keptWaiting)
            return;
        try {
            if (worker_->store->expandOneKept())
                expandStep();
            else
                worker_->keptWaiting = false;
        } catch (const HistoryError& e) {
            fail(e);
        }
    });
}

void History::keepSent(const std::string& own, const std::string& peer, const std::string& payload)
{
    if (!active() || store::isGamePayload(payload))
        return;
    std::vector<HistoryLine> lines{{0, now(), fromFileText(own), fromFileText(peer), HistoryLine::Kind::Sent,
                                    fromFileText(payload)}};
    postAndWait([&](HistoryStore& store) {
        if (worker_->keptWaiting) {
            worker_->keptWaiting = false;
            store.expandKept();
        }
        store.append(lines);
    });
}

void History::givenBack(const std::string& own, std::string_view records)
{
    if (!active())
        return;
    const QString ownName = fromFileText(own);
    postAndWait([&](HistoryStore& store) { store.givenBack(ownName, records); });
}

void History::keepLocal(const QString& own, const QString& peer, const QString& text)
{
    if (!active())
        return;
    post([line = HistoryLine{0, now(), own, peer, HistoryLine::Kind::Local, text}](HistoryStore& store) mutable {
        std::vector<HistoryLine> lines{std::move(line)};
        store.append(lines);
    });
}

template <typename Value>
void History::ask(QObject* context, std::function<Value(HistoryStore&)> job, std::function<void(Value)> done, Value none,
                  bool evenWhenOff)
{
    QPointer<QObject> guard(context);
    auto answer = [guard, done = std::move(done)](Value value) {
        if (!guard)
            return;
        QMetaObject::invokeMethod(guard.data(), [done, value = std::move(value)]() mutable { done(std::move(value)); },
                                  Qt::QueuedConnection);
    };
    if (failed_ || (!on_ && !evenWhenOff)) {
        answer(std::move(none));
        return;
    }
    // A failure answers with nothing as well, so that a window waiting for the answer goes on.
    auto replied = std::make_shared<bool>(false);
    post([job = std::move(job), answer, replied](HistoryStore& store) {
        Value value = job(store);
        *replied = true;
        answer(std::move(value));
    });
    QMetaObject::invokeMethod(worker_, [answer, replied, none]() mutable {
        if (!*replied)
            answer(std::move(none));
    });
}

void History::earlier(QObject* context, const QString& own, const QString& peer, qint64 beforeId, int count,
                      std::function<void(Lines)> done)
{
    ask<Lines>(
        context,
        [this, own, peer, beforeId, count](HistoryStore& store) {
            return store.before(own, peer, beforeId <= 0 ? worker_->runStart + 1 : beforeId, count);
        },
        std::move(done), {});
}

void History::around(QObject* context, const QString& own, const QString& peer, qint64 id, int count, int most,
                     std::function<void(Lines)> done)
{
    ask<Lines>(
        context,
        [this, own, peer, id, count, most](HistoryStore& store) {
            // A line of this run stands below the earlier ones: they are shown up to their last.
            const qint64 at = std::min(id, worker_->runStart + 1);
            Lines lines = store.before(own, peer, at, count);
            Lines after = store.between(own, peer, at, worker_->runStart, most - static_cast<int>(lines.size()));
            lines.insert(lines.end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
            return lines;
        },
        std::move(done), {});
}

void History::lastLine(QObject* context, std::function<void(qint64)> done)
{
    ask<qint64>(context, [](HistoryStore& store) { return store.lastId(); }, std::move(done), 0);
}

void History::search(QObject* context, const QString& own, const QString& words, int count,
                     std::function<void(Lines)> done)
{
    ask<Lines>(
        context, [own, words, count](HistoryStore& store) { return store.search(own, words, count); }, std::move(done),
        {});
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
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(worker_, [guard, done = std::move(done)] {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), done, Qt::QueuedConnection);
    });
}

} // namespace xuma
