/*
 * Forks children that run a given body and can stop one midway: its hook sends one byte down a
 * pipe and raises SIGSTOP, and the constructor waits for both the byte and the stop before it
 * reports the child as frozen.
 */
#include "Processes.h"

#include "store/TestHooks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace xuma::store::test {
namespace {

int gStoppedNotice = -1;

void tellAndStop(const std::string&)
{
    const char byte = 1;
    if (::write(gStoppedNotice, &byte, 1) != 1)
        ::_exit(4);
    ::raise(SIGSTOP);
}

}  // namespace

pid_t startChild(const std::function<void()>& body)
{
    // Empties the stdio buffers first, so the child inherits no pending output that could be
    // printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    int code = 0;
    try {
        body();
    } catch (...) {
        code = 3;
    }
    ::_exit(code);
}

int waitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

FrozenHolder::FrozenHolder(const std::function<void()>& operation)
{
    int notice[2];
    if (::pipe(notice) != 0)
        return;
    child_ = startChild([&] {
        ::close(notice[0]);
        gStoppedNotice = notice[1];
        testHooks::betweenReadAndWrite = tellAndStop;
        operation();
    });
    ::close(notice[1]);
    char byte = 0;
    const bool told = ::read(notice[0], &byte, 1) == 1;
    ::close(notice[0]);
    int status = 0;
    frozen_ = told && ::waitpid(child_, &status, WUNTRACED) == child_ && WIFSTOPPED(status);
}

FrozenHolder::~FrozenHolder()
{
    // After thaw() the id is -1, and kill() with -1 would signal every process this user may
    // signal.
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        waitFor(child_);
    }
}

bool FrozenHolder::thaw()
{
    ::kill(child_, SIGCONT);
    const int status = waitFor(child_);
    child_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace xuma::store::test
