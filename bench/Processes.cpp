/*
 * Gives the stress runs their processes' common ground: shared memory, two signals built on pipes,
 * reaping, percentiles and temporary folders. Gates, arrivals and shared memory must exist before
 * the fork, since the children get them by inheritance. StartGate speaks from parent to children
 * by closing a pipe, Arrivals from children to parent by one byte each. Where a system call for
 * the set-up fails, the process ends with code 2.
 */
#include "Processes.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace xuma::bench {

void* sharedBytes(std::size_t size)
{
    void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED) {
        std::perror("mmap");
        std::exit(2);
    }
    return bytes;
}

void releaseShared(void* bytes, std::size_t size)
{
    ::munmap(bytes, size);
}

namespace {

void makePipe(int& readEnd, int& writeEnd)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    readEnd = fds[0];
    writeEnd = fds[1];
}

// Setting the descriptor to -1 makes a second close harmless, which the destructors rely on after
// wait() or open().
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

StartGate::StartGate()
{
    makePipe(read_, write_);
}
StartGate::~StartGate()
{
    closeFd(read_);
    closeFd(write_);
}

// No byte is ever sent: the read returns 0 at the end of the pipe, once no process holds a write
// end. A child that has not got here yet still holds one, so nobody starts before all are waiting.
void StartGate::wait()
{
    // The gate opens when the last write end closes: the child must drop its own copy first.
    closeFd(write_);
    char byte;
    while (::read(read_, &byte, 1) < 0 && errno == EINTR) {
    }
}

void StartGate::open()
{
    closeFd(write_);
}

Arrivals::Arrivals()
{
    makePipe(read_, write_);
}
Arrivals::~Arrivals()
{
    closeFd(read_);
    closeFd(write_);
}

void Arrivals::arrive()
{
    const char byte = 1;
    while (::write(write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

void Arrivals::awaitAll(std::size_t count)
{
    char buffer[256];
    while (count > 0) {
        // Never asks for more bytes than are still awaited, so count cannot fall below zero. One
        // read may bring several arrivals at once.
        const ssize_t got = ::read(read_, buffer, count < sizeof buffer ? count : sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            std::fprintf(stderr, "a child went away before it arrived\n");
            std::exit(2);
        }
        count -= static_cast<std::size_t>(got);
    }
}

bool reapAll(const std::vector<pid_t>& children)
{
    bool allWell = true;
    // Goes on after a failure, so that no child is left unreaped. A child killed by a signal has
    // not exited and counts as failed.
    for (const pid_t child : children) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            allWell = false;
    }
    return allWell;
}

double percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    // Rounds to the nearest rank: the median of five samples is index 0.5 * 4 + 0.5 = 2.5, cut to
    // 2, the third smallest. The samples come by value because nth_element reorders them.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

std::string makeTempFolder(const std::string& prefix)
{
    // mkdtemp writes the chosen name over the six X in place, so the pattern must be a string that
    // can be changed.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    return pattern + '/';
}

void removeFolder(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace xuma::bench
