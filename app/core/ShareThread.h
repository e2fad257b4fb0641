#pragma once
// Where the file work of one instance runs. The user-interface thread never opens a file in the
// data folder: a share can be slow or stop answering, and a window must never freeze for it. The
// session and the other objects of that thread hand a runner a job (store calls only) and what to
// do with its outcome; the outcome is applied back on the user-interface thread, in the order the
// jobs ran. What the user asks for runs in the order asked, before any background work still
// waiting (the timers' polls and refreshes): a sign-in or a send waits at most for the one
// background job under way, never for a queue of them.
#include "TimeBounds.h"
#include "WorkerThread.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace xuma {

// One kind of background work that must never pile up, such as the inbox poll or the online-list
// refresh: at most one of it is queued or running. It belongs to the object whose continuations
// clear it (the session, for its timer work), and is only touched on the user-interface thread.
class InFlight {
public:
    bool active() const { return active_; }

private:
    friend class ShareRunner;
    bool active_ = false;
    // Set by the job itself as it starts on the share thread: until then, it is still to read
    // whatever changed.
    std::shared_ptr<std::atomic<bool>> started_ = std::make_shared<std::atomic<bool>>(false);
    std::function<void()> followUp_;  // one more run, asked for while this one was under way
};

class ShareRunner {
public:
    // A failed job's exception: a store::StoreError, or whatever else the job threw.
    using Failed = std::function<void(std::exception_ptr)>;

    virtual ~ShareRunner() = default;

    // Queues job; done(value) or failed(error) then runs on the user-interface thread, unless
    // context is gone by then. A job that returns void gets done().
    template <typename Job, typename Done>
    void run(QObject* context, Job job, Done done, Failed failed)
    {
        enqueue(context, makeTask(std::move(job), std::move(done), std::move(failed)), Lane::User);
    }

    // Background work: queued as run, but whatever the user asks for meanwhile runs first.
    template <typename Job, typename Done>
    void runInBackground(QObject* context, Job job, Done done, Failed failed)
    {
        enqueue(context, makeTask(std::move(job), std::move(done), std::move(failed)), Lane::Background);
    }

    // For a timer tick: as runInBackground, unless a job of the same kind is still queued or
    // running; then it does nothing and returns false, and the next tick tries again. flight must
    // belong to context, as the continuation clears it.
    template <typename Job, typename Done>
    bool runIfIdle(InFlight& flight, QObject* context, Job job, Done done, Failed failed)
    {
        if (flight.active_)
            return false;
        flight.active_ = true;
        flight.started_->store(false);
        auto starting = [started = flight.started_, job = std::move(job)]() mutable {
            started->store(true);
            return job();
        };
        runInBackground(
            context, std::move(starting),
            [&flight, done = std::move(done)](auto&&... value) mutable {
                flight.active_ = false;
                done(std::forward<decltype(value)>(value)...);
                startFollowUp(flight);
            },
            [&flight, failed = std::move(failed)](std::exception_ptr error) {
                flight.active_ = false;
                failed(error);
                startFollowUp(flight);
            });
        return true;
    }

    // For a change notice: as runIfIdle, but when a job of the kind is under way it may have
    // read the file before the change, so one more run follows it. Any number of notices in
    // the meantime ask for that one run only; a job of the kind still queued reads the change
    // itself, so a notice and a tick at once make one run.
    template <typename Job, typename Done>
    void runSoon(InFlight& flight, QObject* context, Job job, Done done, Failed failed)
    {
        if (!flight.active_) {
            runIfIdle(flight, context, std::move(job), std::move(done), std::move(failed));
            return;
        }
        if (!flight.started_->load())
            return;
        QPointer<QObject> guard(context);
        flight.followUp_ = [this, &flight, guard, job = std::move(job), done = std::move(done),
                            failed = std::move(failed)] {
            if (guard)
                runIfIdle(flight, guard.data(), job, done, failed);
        };
    }

protected:
    // What the user asked for, in the order asked; background work, in its own order, behind it.
    enum class Lane {
        User,
        Background
    };
    // Applies a job's outcome on the user-interface thread.
    using Continuation = std::function<void()>;
    // Runs the job and returns its continuation; never throws.
    using Task = std::function<Continuation()>;

    virtual void enqueue(QObject* context, Task task, Lane lane) = 0;
    // For a runner that hands its jobs on to another one, such as a test's that counts them.
    static void passOn(ShareRunner& to, QObject* context, Task task, Lane lane)
    {
        to.enqueue(context, std::move(task), lane);
    }

private:
    template <typename Job, typename Done>
    static Task makeTask(Job job, Done done, Failed failed)
    {
        using Value = std::invoke_result_t<Job&>;
        // The callbacks move into the continuation, so what they hold is let go on the
        // user-interface thread, where it was made.
        return [job = std::move(job), done = std::move(done), failed = std::move(failed)]() mutable -> Continuation {
            try {
                if constexpr (std::is_void_v<Value>) {
                    job();
                    return [done = std::move(done)]() mutable { done(); };
                } else {
                    // Shared, so a value that is costly to copy is handed over once.
                    auto value = std::make_shared<Value>(job());
                    return [done = std::move(done), value]() mutable { done(std::move(*value)); };
                }
            } catch (...) {
                return [failed = std::move(failed), error = std::current_exception()] { failed(error); };
            }
        };
    }

    static void startFollowUp(InFlight& flight)
    {
        // done may already have started the next run itself; the follow-up then waits for that.
        if (flight.followUp_ && !flight.active_)
            std::exchange(flight.followUp_, {})();
    }
};

// For tests: the job and its continuation run at once, on the calling thread.
class ImmediateRunner final : public ShareRunner {
protected:
    void enqueue(QObject* context, Task task, Lane lane) override;
};

// The share thread of one instance: one thread that runs the jobs one after the other, the user's
// first, each lane in the order asked, and posts their continuations back in the order they ran.
class ShareThread final : public ShareRunner {
public:
    // Made on the user-interface thread, where the continuations then run.
    ShareThread();
    // Finishes with the usual deadline when finish was not called.
    ~ShareThread() override;
    ShareThread(const ShareThread&) = delete;
    ShareThread& operator=(const ShareThread&) = delete;

    // Waits for the queued jobs, then ends the thread; true when all of them ran. A job that
    // has not returned by the deadline is abandoned with the thread and what is queued behind
    // it never runs: a share that stopped answering must not keep the program from ending.
    // Later jobs are ignored, and a second call answers as the first. Continuations still
    // waiting to run are dropped with this object.
    bool finish(std::chrono::milliseconds deadline = timeBounds::kCloseDeadline);

    // False once finish was called.
    bool running() const { return worker_.running(); }

    // The thread itself, for objects whose own system calls must stay off the user-interface
    // thread too, such as a file watcher.
    WorkerThread& worker() { return worker_; }

protected:
    void enqueue(QObject* context, Task task, Lane lane) override;

private:
    WorkerThread worker_;
};

}  // namespace xuma
