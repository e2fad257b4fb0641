#pragma once
// Child processes for the fault tests: each one is a separate instance of the program as far as
// the lock is concerned, and can be killed or frozen at any moment.
#include <sys/types.h>

#include <functional>

namespace xuma::store::test {

// Forks a child that runs the body and exits 0, or 3 when the body throws. Never returns in the
// child.
pid_t startChild(const std::function<void()>& body);

// Waits for the child and returns its raw wait status.
int waitFor(pid_t child);

// A child stopped with SIGSTOP in the middle of an operation, after its read and before its
// write, holding the operation's lock. Killed when it goes out of scope.
class FrozenHolder {
public:
    explicit FrozenHolder(const std::function<void()>& operation);
    ~FrozenHolder();
    FrozenHolder(const FrozenHolder&) = delete;
    FrozenHolder& operator=(const FrozenHolder&) = delete;

    bool frozen() const { return frozen_; }
    // Lets it go on and waits for it; true when it then finished its operation without error.
    bool thaw();

private:
    pid_t child_ = -1;
    bool frozen_ = false;
};

}  // namespace xuma::store::test
