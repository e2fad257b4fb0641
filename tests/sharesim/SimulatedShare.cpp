/*
 * Runs the share simulator as a child process in a private temporary folder and talks to it over a
 * Unix socket, one connection for each command. The constructor goes through start(), which spawns
 * the program and repeats a ping until the socket answers; if that fails, stop() clears away what
 * was made, as the destructor does later. pid_ carries the state between them: it is positive
 * while there is a child to end and reap, and mounted() reads nothing else. unavailable() puts one
 * throwaway instance through this whole path to learn whether mounting works here.
 */
#include "SimulatedShare.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace xuma::testing {
namespace {

using namespace std::chrono_literals;

bool onPath(const char* tool)
{
    // The name goes to the shell unquoted, so it must be a plain word.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether something is mounted at the path (given without its trailing '/').
bool mountedAt(const std::string& path)
{
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        // The fifth field is the mount point: "36 35 0:52 / /tmp/d/mount rw" gives "/tmp/d/mount".
        // The kernel writes a space in a path as \040, so a path with spaces would not match.
        if (fields >> id >> parent >> device >> root >> point && point == path)
            return true;
    }
    return false;
}

std::string withoutSlash(const std::string& path)
{
    // "/tmp/d/mount/" becomes "/tmp/d/mount", the form the mount table uses; a lone "/" stays as
    // it is.
    return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A whole reason for the skip, or empty.
std::string checkedOnce()
{
    if (SimulatedShare::program().empty())
        return "the share simulator was not built (libfuse3 not found: Debian packages libfuse3-dev and fuse3)";
    if (access("/dev/fuse", F_OK) != 0)
        return "no /dev/fuse on this machine";
    if (geteuid() != 0)
        return "mounting the share simulator needs root";
    // The node can exist and still refuse to open, so access() alone does not settle it.
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
        return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
    close(fuse);
    if (!onPath("fusermount3"))
        return "fusermount3 is not installed (Debian package fuse3)";
    char backing[] = "/tmp/xuma-share-trial-XXXXXX";
    if (!mkdtemp(backing))
        return "no temporary folder for a trial mount";
    std::string reason;
    {
        // The inner block ends the trial, and with it the mount, before its backing folder is
        // removed. The error text is copied out because it dies with the object.
        SimulatedShare trial(backing);
        if (!trial.mounted())
            reason = "a trial mount of the share simulator failed: " + trial.error();
    }
    rmdir(backing);
    return reason;
}

}  // namespace

std::string SimulatedShare::program()
{
    return XUMA_SHARE_SIM_PROGRAM;
}

std::string SimulatedShare::unavailable()
{
    // Initialised by the first caller; later calls get the same answer without a new mount. The
    // constructor must not call this function, since the trial runs inside this initialisation.
    static const std::string reason = checkedOnce();
    return reason;
}

SimulatedShare::SimulatedShare(const std::string& backing, Options options)
{
    char folder[] = "/tmp/xuma-share-XXXXXX";
    // Returning here leaves folder_ empty, which stop() takes to mean there is nothing to remove.
    if (!mkdtemp(folder)) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = std::string(folder) + "/";
    mountPoint_ = folder_ + "mount/";
    socket_ = folder_ + "control";
    mkdir(mountPoint_.c_str(), 0755);
    // stop() deletes the log, but start() has by then copied its text into error_, which stop()
    // leaves alone.
    if (!start(backing, options))
        stop();
}

SimulatedShare::~SimulatedShare()
{
    stop();
}

bool SimulatedShare::start(const std::string& backing, const Options& options)
{
    if (program().empty()) {
        error_ = "the share simulator was not built";
        return false;
    }
    std::vector<std::string> argv{program(),
                                  backing,
                                  withoutSlash(mountPoint_),
                                  "--control",
                                  socket_,
                                  "--delay-us",
                                  std::to_string(options.delay.count()),
                                  "--attr-cache-ms",
                                  std::to_string(options.attributeCache.count()),
                                  "--max-threads",
                                  std::to_string(options.maxThreads)};
    // These pointers refer into the strings of argv, which must stay alive and unchanged until the
    // spawn.
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const std::string log = folder_ + "log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output is opened first and then duplicated to stderr, so both share one file offset and do
    // not overwrite each other in the log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence strerror(failed) below.
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        error_ = "cannot start " + program() + ": " + std::strerror(failed);
        return false;
    }
    pid_ = pid;
    // The socket answers once the mount is up. A busy machine may take long to start a process.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
        if (ask("ping") == "ok\n")
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped now, so its pid may be reused; clearing it keeps stop() from
            // signalling a stranger.
            pid_ = -1;
            error_ = "the simulator ended at once: " + fileText(log);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    // pid_ stays set here, and the constructor's stop() ends the child that is still running.
    error_ = "the mount did not come up within 30 s: " + fileText(log);
    return false;
}

// A polite end first, so that the simulator unmounts itself; a lazy unmount and a kill when it
// does not end (a request hung on an outage, a client stuck in the mount).
void SimulatedShare::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        bool ended = false;
        // At most 250 waits of 20 ms, about 5 s.
        for (int i = 0; i < 250 && !ended; ++i) {
            ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended)
                std::this_thread::sleep_for(20ms);
        }
        if (!ended) {
            umount2(withoutSlash(mountPoint_).c_str(), MNT_DETACH);
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    if (folder_.empty())
        return;
    // Checked even without a child, since a mount can outlast the process that served it. It must
    // be gone before the mount point can be removed.
    if (mountedAt(withoutSlash(mountPoint_)) && umount2(withoutSlash(mountPoint_).c_str(), MNT_DETACH) != 0)
        std::system(("fusermount3 -u -z '" + withoutSlash(mountPoint_) + "' >/dev/null 2>&1").c_str());
    // The error_code overloads do not throw, which matters in a destructor. remove() takes only
    // files and empty folders, so the contents go before the folder, and backing files are not
    // deleted through a mount that stayed.
    std::error_code ignored;
    std::filesystem::remove(withoutSlash(mountPoint_), ignored);
    std::filesystem::remove(socket_, ignored);
    std::filesystem::remove(folder_ + "log", ignored);
    std::filesystem::remove(withoutSlash(folder_), ignored);
}

std::string SimulatedShare::ask(const std::string& command) const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal length is refused too, to leave room for the terminating zero that the zeroed address
    // supplies.
    if (socket_.size() >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, socket_.c_str(), socket_.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    const timeval limit{10, 0};
    // Limits each read to 10 s, so a simulator that hangs cannot block the caller for good.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    const std::string line = command + "\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
        char buffer[512];
        // The answer has no length; it ends when the other side closes the connection. A timeout
        // or error also ends the loop, and what came so far is returned.
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return answer;
}

std::map<std::string, unsigned long long> SimulatedShare::counters() const
{
    std::map<std::string, unsigned long long> counts;
    std::istringstream lines(ask("counters"));
    std::string kind;
    unsigned long long n = 0;
    // Reads pairs split by white space: "open 2 total 2" gives two entries. An empty answer gives
    // an empty map.
    while (lines >> kind >> n)
        counts[kind] = n;
    return counts;
}

bool SimulatedShare::reset() const
{
    return ask("reset") == "ok\n";
}

bool SimulatedShare::setDelay(std::chrono::microseconds delay) const
{
    // The count is in microseconds: a caller's 200ms is sent as "delay 200000".
    return ask("delay " + std::to_string(delay.count())) == "ok\n";
}

bool SimulatedShare::outage(Outage kind, std::chrono::milliseconds duration) const
{
    // The duration goes in milliseconds, as in "outage eio 1500".
    return ask(std::string("outage ") + (kind == Outage::Eio ? "eio " : "hang ") + std::to_string(duration.count())) ==
           "ok\n";
}

int SimulatedShare::restart() const
{
    const std::string answer = ask("restart");
    // The prefix must stand at the very start; the number follows its three characters, so "ok 1"
    // gives 1.
    return answer.rfind("ok ", 0) == 0 ? std::atoi(answer.c_str() + 3) : -1;
}

}  // namespace xuma::testing
