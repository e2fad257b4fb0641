#include "LastResort.h"

#include "TimeBounds.h"
#include "store/UserDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace xuma::lastResort {

namespace {

struct SignOut {
    std::string folder;
    int slot;
    std::string name;
    store::KeepLeftovers keepLeftovers;
};

std::mutex guard;
std::optional<SignOut> armed;

void atExit()
{
    // The sign-out thread may still be inside the store: running the static destructors under
    // it, or waiting for a hung share, is worse than ending at once.
    if (!signOutNow(timeBounds::kLastResortLimit))
        std::_Exit(EXIT_FAILURE);
}

}  // namespace

void armSignOut(std::string folder, int slot, std::string name, store::KeepLeftovers keepLeftovers)
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(atExit); });
    std::lock_guard lock(guard);
    armed = SignOut{std::move(folder), slot, std::move(name), std::move(keepLeftovers)};
}

void disarm()
{
    std::lock_guard lock(guard);
    armed.reset();
}

bool signOutNow(std::chrono::milliseconds limit)
{
    std::optional<SignOut> job;
    {
        std::lock_guard lock(guard);
        job.swap(armed);
    }
    if (!job)
        return true;
    std::packaged_task<void()> task([job = std::move(*job)] {
        // Nobody is left to show a box to: the message goes to standard error.
        try {
            store::signOut(job.folder, job.slot, job.name, timeBounds::kUserWait, job.keepLeftovers);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "xuma: could not sign out: %s\n", error.what());
        }
    });
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "xuma: the data folder did not answer; ending without signing out\n");
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

}  // namespace xuma::lastResort
