#include "ShareThread.h"

#include <QDeadlineTimer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace xuma {

void ImmediateRunner::enqueue(QObject* context, Task task, Lane)
{
    const QPointer<QObject> guard(context);
    const Continuation continuation = task();
    if (guard)
        continuation();
}

// What the share thread and the runner both reach. A job that outlives an abandon still holds
// it, so nothing it touches is gone when it finally returns.
struct ShareThread::Queued {
    QPointer<QObject> guard;  // made on the user-interface thread, only read there
    Task task;
};

struct ShareThread::State {
    std::mutex mutex;
    std::condition_variable settled;
    std::deque<Queued> user;        // what the user asked for
    std::deque<Queued> background;  // timer work and the like
    int pending = 0;      // jobs queued or running
    bool closed = false;  // abandoned, or the runner is gone: run and post nothing more
};

ShareThread::ShareThread()
    : state_(std::make_shared<State>()), thread_(new QThread), worker_(new QObject),
      poster_(std::make_unique<QObject>())
{
    thread_->setObjectName(QStringLiteral("xuma share"));
    worker_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    // Only an abandoned thread is still around when it finishes; a finished one is deleted here.
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
    thread_->start();
}

ShareThread::~ShareThread()
{
    finish();
    // Continuations of an abandoned job must not reach the poster, which goes with this object.
    const std::lock_guard lock(state_->mutex);
    state_->closed = true;
}

void ShareThread::enqueue(QObject* context, Task task, Lane lane)
{
    if (!running_)
        return;
    {
        const std::lock_guard lock(state_->mutex);
        ++state_->pending;
        (lane == Lane::User ? state_->user : state_->background).push_back({QPointer<QObject>(context), std::move(task)});
    }
    // One run per job queued: each takes the first of the user's jobs, else the oldest background one.
    QMetaObject::invokeMethod(worker_, [state = state_, poster = poster_.get()] { runNext(state, poster); },
                              Qt::QueuedConnection);
}

void ShareThread::runNext(const std::shared_ptr<State>& state, QObject* poster)
{
    Queued next;
    bool closed;
    {
        const std::lock_guard lock(state->mutex);
        std::deque<Queued>& lane = state->user.empty() ? state->background : state->user;
        if (lane.empty())
            return;
        next = std::move(lane.front());
        lane.pop_front();
        closed = state->closed;
    }
    Continuation continuation = closed ? Continuation() : next.task();
    const std::lock_guard lock(state->mutex);
    if (!state->closed && continuation) {
        auto apply = [guard = next.guard, continuation = std::move(continuation)] {
            if (guard)
                continuation();
        };
        QMetaObject::invokeMethod(poster, std::move(apply), Qt::QueuedConnection);
    }
    --state->pending;
    state->settled.notify_all();
}

bool ShareThread::finish(std::chrono::milliseconds deadline)
{
    if (!running_)
        return allRan_;
    running_ = false;
    const QDeadlineTimer until(deadline);
    bool settled;
    std::deque<Queued> abandoned;  // let go outside the lock
    {
        std::unique_lock lock(state_->mutex);
        settled = state_->settled.wait_for(lock, std::chrono::milliseconds(until.remainingTime()),
                                           [this] { return state_->pending == 0; });
        // What is still queued behind a hung job must not run late, long after the close; its
        // jobs, and whatever they hold, are let go now: the thread may never come back to them.
        if (!settled) {
            state_->closed = true;
            abandoned.swap(state_->user);
            abandoned.insert(abandoned.end(), std::make_move_iterator(state_->background.begin()),
                             std::make_move_iterator(state_->background.end()));
            state_->background.clear();
        }
    }
    abandoned.clear();
    thread_->quit();
    if (settled && thread_->wait(until)) {
        delete thread_;
    }
    // Otherwise the thread is left to itself; it deletes itself should it ever finish, and the
    // program can end without it.
    thread_ = nullptr;
    allRan_ = settled;
    return settled;
}

} // namespace xuma
