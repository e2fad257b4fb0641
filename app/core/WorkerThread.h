#pragma once
// A thread of its own with an event loop, fed jobs one at a time: the share's file work, the
// history's database, the file notices. Jobs run one after the other, those of the front lane
// first, each lane in the order asked. A job may leave a reply that runs back on the thread that
// made the worker, in the order the jobs ran. The end waits for the jobs queued, up to a
// deadline: a job that has not returned by then is abandoned with the thread, and what is queued
// behind it never runs, so a share that stopped answering cannot keep the program from ending.
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

namespace xuma {

class WorkerThread {
public:
    // The front lane goes before whatever waits in the back lane: what someone waits for, ahead
    // of the background work.
    enum class Lane {
        Front,
        Back
    };
    // What a job leaves to do on the thread that made the worker; empty for nothing.
    using Reply = std::function<void()>;

    // Made on the thread where the replies then run; the thread is named for debuggers.
    explicit WorkerThread(const QString& name);
    // Finishes with the close's deadline when finish was not called. Replies still waiting to
    // run are dropped, and so is that of a job abandoned earlier should it ever return.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // From any thread, the worker's own included. Ignored once finish was called. A job never
    // throws.
    void post(std::function<void()> job, Lane lane = Lane::Front);
    void postWithReply(std::function<Reply()> job, Lane lane = Lane::Front);
    // Posts the job and waits until it has run; false when it was not run, as after finish.
    // From any thread but the worker's own.
    bool runAndWait(std::function<void()> job, Lane lane = Lane::Front);

    // Moves object onto the thread, to live there; its own timers and notices run there. It is
    // deleted there once the thread ends, unless letGo deleted it before.
    void adopt(QObject* object);
    // An adopted object the owner no longer needs: deleted on the thread while it runs; once it
    // has ended (or was abandoned), it goes with the thread.
    void letGo(QObject* object);

    // Waits for the queued jobs, then ends the thread; true when all of them ran. Later jobs are
    // ignored, and a second call answers as the first. From the thread that made the worker.
    bool finish(QDeadlineTimer deadline);
    // False once finish was called.
    bool running() const;

private:
    struct State;
    static void runNext(const std::shared_ptr<State>& state, QObject* home);
    bool queue(std::function<Reply()> job, Lane lane);

    std::shared_ptr<State> state_;  // shared with a job still running after an abandon
    QThread* thread_;
    QObject* dispatcher_;            // lives on the thread; each job is posted to it
    std::unique_ptr<QObject> home_;  // lives here; replies are posted to it
    bool allRan_ = true;
};

}  // namespace xuma
