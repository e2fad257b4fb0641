#pragma once
// What the tests of the real binary share: a child process that is killed and reaped when it
// goes out of scope, and a wait for a condition with a generous limit.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace xuma::testing {

// Polls the condition until it holds or the limit has passed; true when it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20));

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(SIGKILL); }

    // Starts argv[0] (looked up on PATH unless it names a path) with the environment given, its
    // output and errors to `log`. `fd3` becomes the child's descriptor 3 when it is not -1.
    bool start(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log, int fd3 = -1);

    pid_t pid() const { return pid_; }

    // Exit status once the process has ended, -1 while it runs.
    int exited();

    // Sends the signal and leaves the process to end as it will.
    void signal(int number) const;

    // Sends the signal and waits for the process to end.
    void kill(int signal);

private:
    pid_t pid_ = -1;
};

} // namespace xuma::testing
