#pragma once
// Holds a job on a worker thread until the test lets it go.
#include <condition_variable>
#include <mutex>

namespace xuma::testing {

class Gate {
public:
    // On the worker: tells that the job got here, then waits for open.
    void pass()
    {
        std::unique_lock lock(mutex_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void open()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool reached()
    {
        const std::lock_guard lock(mutex_);
        return reached_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

}  // namespace xuma::testing
