/*
 * Two ways to run a task and then its continuation: ImmediateRunner does both on the spot, while
 * ShareThread runs the task on its worker and replies with the continuation.
 */
#include "ShareThread.h"

namespace xuma {

void ImmediateRunner::enqueue(QObject* context, Task task, Lane)
{
    // Made before the task runs, because the task itself may delete context.
    const QPointer<QObject> guard(context);
    const Continuation continuation = task();
    if (guard)
        continuation();
}

ShareThread::ShareThread() : worker_(QStringLiteral("xuma share")) {}

ShareThread::~ShareThread()
{
    finish();
}

void ShareThread::enqueue(QObject* context, Task task, Lane lane)
{
    // The guard is made here and only read back on the user-interface thread.
    auto job = [guard = QPointer<QObject>(context), task = std::move(task)]() -> WorkerThread::Reply {
        // The task runs while this reply is being built, on the worker.
        return [guard, continuation = task()] {
            if (guard)
                continuation();
        };
    };
    worker_.postWithReply(std::move(job), lane == Lane::User ? WorkerThread::Lane::Front : WorkerThread::Lane::Back);
}

bool ShareThread::finish(std::chrono::milliseconds deadline)
{
    return worker_.finish(QDeadlineTimer(deadline));
}

}  // namespace xuma
