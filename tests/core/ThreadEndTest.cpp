// A thread's own variables still exist while the destructors of that thread's variables run at its
// end, on every kind of thread the program makes. The Windows build's runtime freed them first
// unless the program set the order at its start (ThreadEnd.h): a destructor then met freed memory.
#include "ThreadEnd.h"

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace xuma {
namespace {

thread_local int mark = 0;

// What the destructor found in the thread's other variable, once it ran.
struct Seen {
    std::mutex mutex;
    std::condition_variable ran;
    std::optional<int> mark;
};
Seen seen;

// Reads only the other variable: its own memory is what may already be gone.
struct Witness {
    int used = 0;
    ~Witness()
    {
        std::lock_guard lock(seen.mutex);
        seen.mark = mark;
        seen.ran.notify_all();
    }
};
thread_local Witness witness;

void markAndWitness()
{
    mark = 7;
    witness.used = 1;
}

struct ThreadKind {
    const char* name;
    std::function<void()> runToItsEnd;
};

TEST(ThreadEndTest, ADestructorAtAThreadsEndStillSeesTheThreadsVariables)
{
    const ThreadKind kinds[] = {
        {"std::thread", [] { std::thread(markAndWitness).join(); }},
        {"QThread", [] {
             std::unique_ptr<QThread> thread(QThread::create(markAndWitness));
             thread->start();
             thread->wait();
         }},
    };
    for (const ThreadKind& kind : kinds) {
        seen.mark.reset();
        kind.runToItsEnd();
        // A QThread is reported ended before its system thread has quite gone.
        std::unique_lock lock(seen.mutex);
        ASSERT_TRUE(seen.ran.wait_for(lock, std::chrono::seconds(30), [] { return seen.mark.has_value(); }))
            << kind.name;
        EXPECT_EQ(*seen.mark, 7) << kind.name;
    }
}

}  // namespace
}  // namespace xuma
