#include "Child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

namespace xuma::testing {

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool Child::start(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log, int fd3)
{
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (fd3 != -1)
        posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        pid_ = -1;
    return !failed;
}

int Child::exited()
{
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_)
        return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Child::signal(int number) const
{
    if (pid_ > 0)
        ::kill(pid_, number);
}

void Child::kill(int number)
{
    if (pid_ > 0) {
        ::kill(pid_, number);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

} // namespace xuma::testing
