// A thread's own variables still exist while the destructors of that thread's variables run at its
// end, on every kind of thread the program makes. The Windows build's runtime freed them first
// unless the program set the order at its start (ThreadEnd.h): a destructor then met freed memory.
#include "ThreadEnd.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace xuma {
namespace {

thread_local int mark = 0;
// What the destructor found in the thread's other variable; -1 until it ran.
std::atomic<int> markSeenAtTheEnd{-1};

// Reads only the other variable: its own memory is what may already be gone.
struct Witness {
    int used = 0;
    ~Witness() { markSeenAtTheEnd = mark; }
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
        markSeenAtTheEnd = -1;
        kind.runToItsEnd();
        // The destructor runs before the thread is reported ended, so no wait is needed.
        EXPECT_EQ(markSeenAtTheEnd, 7) << kind.name;
    }
}

}  // namespace
}  // namespace xuma
