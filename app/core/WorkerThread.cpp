#include "WorkerThread.h"

#include "TimeBounds.h"

#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace xuma {

// What the thread and its owner both reach. A job that outlives an abandon still holds it, so
// nothing it touches is gone when it finally returns.
struct WorkerThread::State {
    using Job = std::function<Reply()>;

    std::mutex mutex;
    std::condition_variable settled;
    std::deque<Job> front;
    std::deque<Job> back;
    int pending = 0;        // jobs queued or running
    bool accepting = true;  // until finish
    bool closed = false;    // abandoned, or the owner is gone: run and reply nothing more
};

WorkerThread::WorkerThread(const QString& name)
    : state_(std::make_shared<State>()), thread_(new QThread), dispatcher_(new QObject),
      home_(std::make_unique<QObject>())
{
    thread_->setObjectName(name);
    adopt(dispatcher_);
    // Only an abandoned thread is still around when it finishes; a finished one is deleted here.
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
}

WorkerThread::~WorkerThread()
{
    // Settled, nothing runs any more; abandoned, nothing replies: home_ can go.
    finish(QDeadlineTimer(timeBounds::kCloseDeadline));
}

void WorkerThread::post(std::function<void()> job, Lane lane)
{
    queue(
        [job = std::move(job)] {
            job();
            return Reply();
        },
        lane);
}

void WorkerThread::postWithReply(std::function<Reply()> job, Lane lane)
{
    queue(std::move(job), lane);
}

bool WorkerThread::queue(std::function<Reply()> job, Lane lane)
{
    const std::lock_guard lock(state_->mutex);
    if (!state_->accepting)
        return false;
    ++state_->pending;
    (lane == Lane::Front ? state_->front : state_->back).push_back(std::move(job));
    // One run per job queued: each takes the first of the front lane, else the oldest of the back.
    // Posted under the lock, so that an end on another thread cannot take the dispatcher away
    // in between.
    QMetaObject::invokeMethod(
        dispatcher_, [state = state_, home = home_.get()] { runNext(state, home); }, Qt::QueuedConnection);
    return true;
}

bool WorkerThread::runAndWait(std::function<void()> job, Lane lane)
{
    Q_ASSERT(QThread::currentThread() != thread_);
    struct Progress {
        bool started = false;
        bool done = false;
    };
    auto progress = std::make_shared<Progress>();
    // The job is held by the queue, not by this caller: one abandoned under way may still return
    // after this call has.
    const bool queued = queue(
        [state = state_, progress, job = std::move(job)] {
            {
                const std::lock_guard lock(state->mutex);
                progress->started = true;
            }
            job();
            const std::lock_guard lock(state->mutex);
            progress->done = true;
            state->settled.notify_all();
            return Reply();
        },
        lane);
    if (!queued)
        return false;
    std::unique_lock lock(state_->mutex);
    // Once started, the job is waited for even past an abandon: it may use what the caller holds.
    // Not started by the abandon, it never runs.
    state_->settled.wait(lock, [&] { return progress->done || (!progress->started && state_->closed); });
    return progress->done;
}

void WorkerThread::runNext(const std::shared_ptr<State>& state, QObject* home)
{
    State::Job next;
    {
        const std::lock_guard lock(state->mutex);
        std::deque<State::Job>& lane = state->front.empty() ? state->back : state->front;
        if (lane.empty())
            return;
        next = std::move(lane.front());
        lane.pop_front();
        if (state->closed)
            next = nullptr;
    }
    Reply reply = next ? next() : Reply();
    const std::lock_guard lock(state->mutex);
    if (!state->closed && reply)
        QMetaObject::invokeMethod(home, std::move(reply), Qt::QueuedConnection);
    --state->pending;
    state->settled.notify_all();
}

void WorkerThread::adopt(QObject* object)
{
    object->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, object, &QObject::deleteLater);
}

void WorkerThread::letGo(QObject* object)
{
    if (running())
        object->deleteLater();
}

bool WorkerThread::running() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->accepting;
}

bool WorkerThread::finish(QDeadlineTimer deadline)
{
    {
        const std::lock_guard lock(state_->mutex);
        if (!state_->accepting)
            return allRan_;
        state_->accepting = false;
    }
    bool settled;
    std::deque<State::Job> abandoned;  // let go outside the lock
    {
        std::unique_lock lock(state_->mutex);
        const auto idle = [this] { return state_->pending == 0; };
        if (deadline.isForever()) {
            state_->settled.wait(lock, idle);
            settled = true;
        } else {
            settled = state_->settled.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()), idle);
        }
        // What is still queued behind a hung job must not run late, long after the end; its jobs,
        // and whatever they hold, are let go now: the thread may never come back to them.
        if (!settled) {
            state_->closed = true;
            abandoned.swap(state_->front);
            abandoned.insert(abandoned.end(), std::make_move_iterator(state_->back.begin()),
                             std::make_move_iterator(state_->back.end()));
            state_->back.clear();
            state_->settled.notify_all();
        }
    }
    abandoned.clear();
    thread_->quit();
    if (settled && thread_->wait(deadline))
        delete thread_;
    // Otherwise the thread is left to itself; it deletes itself should it ever finish, and the
    // program can end without it.
    thread_ = nullptr;
    allRan_ = settled;
    return settled;
}

}  // namespace xuma
