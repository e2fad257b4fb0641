#pragma once
// Small helpers for the stress runs: memory shared with forked children, a gate that releases
// every child at once, and percentiles.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace xuma::bench {

using Clock = std::chrono::steady_clock;

inline double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Anonymous shared memory, zero-filled, seen by every child forked after it was made.
void* sharedBytes(std::size_t size);
void releaseShared(void* bytes, std::size_t size);

template <class T>
class SharedArray {
public:
    explicit SharedArray(std::size_t count) : count_(count), data_(static_cast<T*>(sharedBytes(count * sizeof(T) + 1)))
    {
        for (std::size_t i = 0; i < count_; ++i)
            new (data_ + i) T();
    }
    ~SharedArray() { releaseShared(data_, count_ * sizeof(T) + 1); }
    SharedArray(const SharedArray&) = delete;
    SharedArray& operator=(const SharedArray&) = delete;

    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return count_; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }

private:
    std::size_t count_;
    T* data_;
};

// Children block in wait() until the parent calls open(); then all run at once. One use only.
class StartGate {
public:
    StartGate();
    ~StartGate();
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;
    void wait();  // in a child
    void open();  // in the parent

private:
    int read_ = -1;
    int write_ = -1;
};

// Children tell the parent that they reached a point; the parent waits for all of them.
class Arrivals {
public:
    Arrivals();
    ~Arrivals();
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;
    void arrive();                     // in a child
    void awaitAll(std::size_t count);  // in the parent

private:
    int read_ = -1;
    int write_ = -1;
};

// Forks a child that runs the body and exits with what it returns; never returns in the child.
template <class Body>
pid_t spawn(Body body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        int code = 3;
        try {
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child %d: %s\n", static_cast<int>(::getpid()), e.what());
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    return pid;
}

// Waits for every child; false when one of them failed or died.
bool reapAll(const std::vector<pid_t>& children);

// Value at the given fraction (0..1) of the samples, 0 when there are none.
double percentile(std::vector<double> samples, double fraction);

// A fresh folder under the system's temporary folder, ending in a separator.
std::string makeTempFolder(const std::string& prefix);
void removeFolder(const std::string& folder);

}  // namespace xuma::bench
