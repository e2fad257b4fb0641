#include "UserDirectory.h"

#include "DataFolder.h"
#include "Inbox.h"
#include "LineFile.h"
#include "LockedFile.h"
#include "Names.h"
#include "TestHooks.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <thread>

namespace xuma::store {

namespace {

// A claim whose write the share reports as failed at close may or may not be in the file. The
// sign-in fails; if the name did land, it is taken back, so nobody stays listed for a slot
// that no instance polls.
void closeClaim(LockedFile& file, const std::string& folder, int slot, const std::string& name)
{
    try {
        file.close();
    } catch (const StoreError&) {
        try {
            signOut(folder, slot, name, Wait::none());
        } catch (const StoreError&) {
        }
        throw;
    }
}

// The first blank line whose liveness byte this sign-in can take, else the first slot past the end
// whose byte is free: after a reset, instances still running hold the bytes of their old slots
// until they have listed themselves again, and none of those may be handed out.
int claimSlot(const Lines& lines, ByteLocks& locks)
{
    int slot = 0;
    for (; static_cast<std::size_t>(slot) < lines.size(); ++slot) {
        if (lines[static_cast<std::size_t>(slot)].empty() && locks.tryLock(livenessOffset(slot), true))
            return slot;
    }
    while (!locks.tryLock(livenessOffset(slot), true))
        ++slot;
    return slot;
}

// The byte of a listed slot, for a sign-in that takes a ghost's slot over or a copy that takes its
// own back. Other instances try that byte all the time to see who runs, each holding it for a
// round trip to the server; only a running owner keeps it. A few tries some way apart tell the
// two apart, where a single one would now and then refuse a ghost's name, or lose a running
// copy its slot. Between two tries the directory's lock is let go: every sign-in and sign-out
// waits while it is held, and nothing sleeps under it. The directory is read anew at each try.
class ListedByteTries {
public:
    explicit ListedByteTries(Wait wait) : deadline_(std::chrono::steady_clock::now() + wait.patience) {}

    // What is left of the caller's patience, for the directory's lock at the next try.
    Wait left() const
    {
        const auto rest = deadline_ - std::chrono::steady_clock::now();
        return {std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(rest))};
    }

    // One try on the byte; a refused one is told to the test hook.
    static bool take(ByteLocks& locks, int slot)
    {
        if (locks.tryLock(livenessOffset(slot), true))
            return true;
        testHooks::reachedRefusedByteTry(locks.path());
        return false;
    }

    // Whether the coming try is the last: a refusal then stands.
    bool lastComing() const { return made_ + 1 >= kTries; }

    // After a refused try, with the directory's lock let go: waits some 15 ms, jittered so that
    // copies that met once do not meet again in step.
    void again()
    {
        ++made_;
        thread_local std::minstd_rand random(std::random_device{}());
        std::uniform_int_distribution<int> spacing(10000, 20000);
        std::this_thread::sleep_for(std::chrono::microseconds(spacing(random)));
    }

private:
    static constexpr int kTries = 4;
    std::chrono::steady_clock::time_point deadline_;
    int made_ = 0;
};

// A ghost's inbox holds what was sent while its owner was away: it is made only when missing.
void ensureInbox(const std::string& folder, int slot, Wait wait)
{
    LockedFile inbox(inboxPath(folder, slot), LockedFile::Access::Create, wait);
    inbox.close();
}

// Empty when the ghost's byte was refused: the caller lets the directory go and comes back.
std::optional<SignInResult> takeOver(LockedFile& file, const std::string& folder, Lines directory, int slot, Wait wait)
{
    auto locks = std::make_unique<ByteLocks>(file.path(), true);
    if (!ListedByteTries::take(*locks, slot))
        return std::nullopt;
    SignInResult result;
    result.directory = std::move(directory);
    ensureInbox(folder, slot, wait);
    file.close();
    result.tookOver = true;
    result.slot = slot;
    result.name = result.directory[static_cast<std::size_t>(slot)];
    result.lease = std::make_unique<SlotLease>(std::move(locks), slot);
    return result;
}

// One sign-in under the directory's exclusive lock; empty when the name is listed and its byte
// was held at this try.
std::optional<SignInResult> signInOnce(const std::string& folder, const std::string& clean, Wait wait, bool lastTry)
{
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Modify, wait);
    SignInResult result;
    result.directory = parseLines(file.readAll());
    testHooks::reachedBetweenReadAndWrite(file.path());
    auto refuse = [&] {
        file.close();
        result.refused = true;
        return std::move(result);
    };
    // An empty name would read as a free slot to everyone, so it never signs in.
    if (clean.empty())
        return refuse();
    const int listed = findName(result.directory, clean);
    // A listed name is refused as ever where nothing could be taken over anyway.
    if (listed >= 0 && !file.writable())
        return refuse();
    // A directory that may only be read fails here, before any inbox is created or emptied.
    file.requireWritable();
    if (listed >= 0) {
        if (std::optional<SignInResult> taken = takeOver(file, folder, result.directory, listed, wait))
            return taken;
        if (lastTry)
            return refuse();
        file.close();
        return std::nullopt;
    }
    auto locks = std::make_unique<ByteLocks>(file.path(), true);
    const int slot = claimSlot(result.directory, *locks);
    Lines claimed = result.directory;
    if (static_cast<std::size_t>(slot) >= claimed.size())
        claimed.resize(static_cast<std::size_t>(slot) + 1);
    claimed[static_cast<std::size_t>(slot)] = clean;
    // The inbox comes first: a claim without an inbox would leave a name nobody can reach.
    writeLines(inboxPath(folder, slot), {}, wait);
    file.replaceAll(formatLines(claimed));
    closeClaim(file, folder, slot, clean);
    result.slot = slot;
    result.name = clean;
    result.directory = std::move(claimed);
    result.lease = std::make_unique<SlotLease>(std::move(locks), slot);
    return result;
}

}  // namespace

Lines readDirectory(const std::string& folder, Wait wait)
{
    return readLines(userDirectoryPath(folder), wait);
}

void writeBackDirectory(const std::string& folder, Lines& seen, Wait wait)
{
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Modify, wait);
    seen = parseLines(file.readAll());
    testHooks::reachedBetweenReadAndWrite(file.path());
    file.replaceAll(formatLines(seen));
    file.close();
}

std::vector<bool> rewriteDirectory(const std::string& folder, Lines& seen, Wait wait)
{
    writeBackDirectory(folder, seen, wait);
    return probeLiveness(userDirectoryPath(folder), seen);
}

SignInResult signIn(const std::string& folder, const std::string& name, Wait wait)
{
    const std::string clean = cleanLine(name);
    ListedByteTries tries(wait);
    for (;;) {
        const bool lastTry = tries.lastComing();
        if (std::optional<SignInResult> result = signInOnce(folder, clean, tries.left(), lastTry))
            return std::move(*result);
        tries.again();
    }
}

OwnLine ownLine(const Lines& lines, int slot, const std::string& name)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= lines.size() || lines[static_cast<std::size_t>(slot)].empty())
        return OwnLine::Blank;
    return sameName(lines[static_cast<std::size_t>(slot)], name) ? OwnLine::Held : OwnLine::Taken;
}

namespace {

// The rule of keepOwnSlot, on a directory read under its exclusive lock.
OwnSlotCheck keepOwnLine(LockedFile& file, int slot, const std::string& name)
{
    OwnSlotCheck check;
    check.directory = parseLines(file.readAll());
    const OwnLine line = ownLine(check.directory, slot, name);
    check.held = line == OwnLine::Held;
    if (line == OwnLine::Blank && findName(check.directory, name) >= 0)
        check.drainFirst = true;
    if (line != OwnLine::Blank || check.drainFirst)
        return check;
    file.requireWritable();
    if (static_cast<std::size_t>(slot) >= check.directory.size())
        check.directory.resize(static_cast<std::size_t>(slot) + 1);
    check.directory[static_cast<std::size_t>(slot)] = name;
    file.replaceAll(formatLines(check.directory));
    check.held = true;
    check.relisted = true;
    return check;
}

}  // namespace

OwnSlotCheck keepOwnSlot(const std::string& folder, int slot, const std::string& name, Wait wait)
{
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Modify, wait);
    OwnSlotCheck check = keepOwnLine(file, slot, name);
    file.close();
    return check;
}

OwnSlotCheck retakeOwnSlot(const std::string& folder, int slot, const std::string& name, Wait wait)
{
    ListedByteTries tries(wait);
    for (;;) {
        LockedFile file(userDirectoryPath(folder), LockedFile::Access::Modify, tries.left());
        auto locks = std::make_unique<ByteLocks>(file.path(), true);
        if (ListedByteTries::take(*locks, slot)) {
            OwnSlotCheck check = keepOwnLine(file, slot, name);
            file.close();
            if (check.held || check.drainFirst)
                check.lease = std::make_unique<SlotLease>(std::move(locks), slot);
            return check;
        }
        if (tries.lastComing()) {
            OwnSlotCheck lost;
            lost.directory = parseLines(file.readAll());
            file.close();
            return lost;
        }
        file.close();
        tries.again();
    }
}

namespace {

bool holdsName(const Lines& lines, int slot, const std::string& name)
{
    return slot >= 0 && static_cast<std::size_t>(slot) < lines.size() &&
           sameName(lines[static_cast<std::size_t>(slot)], cleanLine(name));
}

// Whether the slot's inbox is empty of whole records once this returns: they were kept and cut,
// or there were none, or the file cannot be read at all (what it held is lost to everybody).
bool leftoversTaken(const std::string& folder, int slot, Wait wait, const KeepLeftovers& keep)
{
    std::optional<LockedFile> inbox;
    std::string bytes;
    try {
        inbox.emplace(inboxPath(folder, slot), LockedFile::Access::Modify, wait);
        bytes = inbox->readAll();
    } catch (const StoreError& error) {
        return !error.busy();
    }
    const std::size_t whole = wholeRecordsEnd(bytes);
    if (whole == 0)
        return true;
    if (!keep(std::string_view(bytes).substr(0, whole)))
        return false;
    try {
        inbox->replaceAll("");
        inbox->close();
    } catch (const StoreError&) {
        // Kept already: the slot's next sign-in creates its inbox empty over them.
    }
    return true;
}

}  // namespace

Lines signOut(const std::string& folder, int slot, const std::string& name, Wait wait)
{
    return signOut(folder, slot, name, wait, {}).directory;
}

SignOutResult signOut(const std::string& folder, int slot, const std::string& name, Wait wait,
                      const KeepLeftovers& keep)
{
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Modify, wait);
    SignOutResult result{parseLines(file.readAll())};
    testHooks::reachedBetweenReadAndWrite(file.path());
    // After a reset elsewhere the slot may be gone or belong to someone else by now.
    if (holdsName(result.directory, slot, name)) {
        if (keep && !leftoversTaken(folder, slot, wait, keep)) {
            file.close();
            result.stayedListed = true;
            return result;
        }
        result.directory[static_cast<std::size_t>(slot)].clear();
    }
    file.replaceAll(formatLines(result.directory));
    file.close();
    return result;
}

void resetDirectory(const std::string& folder, Wait wait)
{
    LockedFile file(userDirectoryPath(folder), LockedFile::Access::Create, wait);
    file.replaceAll("");
    file.close();
}

}  // namespace xuma::store
