#pragma once
// One workstation's mount of a simulated network share (xuma-share-sim), for tests and benches:
// started in a private temporary folder, driven through its control socket, unmounted with this
// object. Several of them on one backing folder are several workstations on one share.
// No test framework here: the benches use it too.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>

namespace xuma::testing {

class SimulatedShare {
public:
    struct Options {
        std::chrono::microseconds delay{0};           // what every request costs
        std::chrono::milliseconds attributeCache{0};  // the client's attribute cache, 0 = none
        int maxThreads = 10;                          // requests the mount serves at once
    };
    enum class Outage {
        Eio,
        Hang
    };

    // Why no share can be mounted here (no /dev/fuse, not root, fusermount3 missing, a trial
    // mount fails, ...); empty when it can. The trial is made once per process.
    static std::string unavailable();

    // Mounts the backing folder; mounted() says whether that worked, error() why not.
    explicit SimulatedShare(const std::string& backing, Options options);
    explicit SimulatedShare(const std::string& backing) : SimulatedShare(backing, Options{}) {}
    ~SimulatedShare();
    SimulatedShare(const SimulatedShare&) = delete;
    SimulatedShare& operator=(const SimulatedShare&) = delete;

    bool mounted() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    // The mount point, ending in '/'.
    const std::string& path() const { return mountPoint_; }
    pid_t pid() const { return pid_; }

    // Requests served since the start or the last reset, by kind ("getattr", "setlk", "read",
    // ... and "total"); empty when the simulator did not answer.
    std::map<std::string, unsigned long long> counters() const;
    bool reset() const;
    bool setDelay(std::chrono::microseconds delay) const;
    // For the time given, every request fails with EIO, or waits until the time is over.
    bool outage(Outage kind, std::chrono::milliseconds duration) const;
    // The server forgets every lock taken through this mount; the number of open files whose
    // locks it forgot (each that took or tried one), or -1 when the simulator did not answer.
    int restart() const;

    // The simulator's path, empty in a build without libfuse3.
    static std::string program();

private:
    // The simulator's answer to one control command; empty when it did not answer.
    std::string ask(const std::string& command) const;
    bool start(const std::string& backing, const Options& options);
    void stop();

    std::string folder_;  // private temporary folder: mount point, socket, log
    std::string mountPoint_;
    std::string socket_;
    std::string error_;
    pid_t pid_ = -1;
};

}  // namespace xuma::testing
