#pragma once
// What the share thread keeps of a session between its jobs: the own slot, the directory as it
// last read it, what the history was told, and the drains' hand-over. Session.cpp's alone: the
// window's side never sees it.
#include "Arrivals.h"
#include "OwnSlot.h"
#include "Session.h"
#include "TimeBounds.h"
#include "WaitingRecords.h"
#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/Liveness.h"
#include "store/LockedFile.h"
#include "store/Names.h"
#include "store/ProbeRotation.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xuma {

namespace sessionSide {

using Standing = OwnSlot::Standing;

// The directory as the share thread last read it, with who of it was last found running, and its
// stamp at that read, none when it was written since: a refresh that finds it unchanged reads
// nothing, as long as this many refreshes have not passed since (every tenth reads anyway, should
// the share's times be too coarse to tell two writes apart), and a drain that finds it unchanged
// takes the own line as last read.
struct Listing {
    store::ProbeRotation rotation;
    store::FileStamp readAt;
    int unreadRefreshes = 0;

    bool unchangedSince(const store::FileStamp& now) const { return now.exists && now == readAt; }

    // False when the directory was not read because it has not changed since the probe's stamp,
    // which it is read through.
    bool readUnlessUnchanged(store::DirectoryProbe& probe, store::Wait wait)
    {
        const store::FileStamp& now = probe.stamp();
        if (unchangedSince(now) && unreadRefreshes < timeBounds::kMostUnreadRefreshes) {
            ++unreadRefreshes;
            return false;
        }
        rotation.read(probe.read(wait));
        readAt = now;
        unreadRefreshes = 0;
        return true;
    }

    // The directory as just read, or written back, under its lock, with the own line in it while
    // `own` is held; `at` is its stamp when it was not written.
    void saw(const store::Lines& directory, const OwnSlot& own, const store::FileStamp& at = {})
    {
        rotation.read(directory);
        readAt = at;
        unreadRefreshes = 0;
        if (own.held())
            rotation.tried({own.slot()}, {true});
    }

    // Tries a few names' bytes, outside any lock: `first`, then a few ghosts and the rotation's
    // turn, and the own byte on the lease's own descriptor (OwnSlot::byteStillHeld). Returns
    // whether the own byte is still this copy's.
    bool tryNames(store::DirectoryProbe& probe, const std::vector<std::string>& first, OwnSlot& own)
    {
        std::vector<int> chosen = rotation.choose(rotation.slotsOf(first), timeBounds::kRefreshesPerRound);
        if (own.held())
            std::erase(chosen, own.slot());
        const std::vector<bool> alive = probe.trySlots(rotation.lines(), chosen);
        rotation.tried(chosen, alive);
        if (!own.held())
            return true;
        const bool held = own.byteStillHeld();
        rotation.tried({own.slot()}, {held});
        return held;
    }

    // Tries the bytes of the names given alone, as listed.
    void tryFirst(const std::string& folder, const std::vector<std::string>& first)
    {
        const std::vector<int> listed = rotation.slotsOf(first);
        rotation.tried(listed, store::probeSlots(store::userDirectoryPath(folder), rotation.lines(), listed));
    }
};

// What the drains took behind their first slices, on its way to the window a slice at a time, and
// where what the window was not shown waits for a name's next sign-in.
struct HandOver {
    // What the drains took behind their first slices, in their order, until every slice of it
    // has been made; each with the name it was sent to, whatever name signs in later.
    struct Taken {
        std::string name;
        std::shared_ptr<store::RecordReader> records;
        bool failed = false;  // a slice could not be made (no memory): the rest is the close's
    };
    std::vector<Taken> handingOver;
    // Where records the window was not shown wait for a name's next sign-in; none in a session
    // that was given no place, whose close then leaves them in the own inbox.
    std::shared_ptr<WaitingRecords> waiting;
    // Whether this sign-in's name still may have records waiting from an earlier run.
    bool waitingUnseen = false;
    // How many bytes the close kept ahead of the rest, in the order they reached the window.
    std::size_t keptInFront = 0;

    void signedIn()
    {
        waitingUnseen = waiting != nullptr;
        keptInFront = 0;
    }

    bool slicesToMake()
    {
        std::erase_if(handingOver, [](const Taken& taken) { return taken.records->atEnd(); });
        return !handingOver.empty();
    }

    // What follows a drain's first slice, which is on its way to the window already.
    void tookFromInbox(const std::string& name, std::shared_ptr<store::RecordReader> rest)
    {
        if (rest != nullptr)
            handingOver.push_back({name, std::move(rest)});
    }

    // The next slice of the drain the window is being handed: the first whose slices are still
    // to be made. The window takes the drains in the order they were taken, each to its last
    // slice, and goes on with the next after one that failed. None once the close took them back.
    Slice nextSlice()
    {
        const auto taken = std::find_if(handingOver.begin(), handingOver.end(), [](const Taken& t) {
            return !t.failed && !t.records->atEnd();
        });
        if (taken == handingOver.end())
            return {};
        try {
            Slice slice = xuma::nextSlice(*taken->records);
            if (slice.last)
                handingOver.erase(taken);
            return slice;
        } catch (...) {
            taken->failed = true;
            throw;
        }
    }

    // The records each name's drains took that the window was not handed yet, in their order.
    std::vector<std::pair<std::string, std::string>> takeUnshown()
    {
        std::vector<std::pair<std::string, std::string>> unshown;
        for (const Taken& taken : std::exchange(handingOver, {})) {
            std::string rest = taken.records->takeRest();
            if (rest.empty())
                continue;
            if (!unshown.empty() && store::sameName(unshown.back().first, taken.name))
                unshown.back().second += rest;
            else
                unshown.emplace_back(taken.name, std::move(rest));
        }
        return unshown;
    }
};

}  // namespace sessionSide

// What the share thread knows of this session: the own slot, the directory as it last read it,
// what the history was told, and the drains' hand-over. Touched only by the session's jobs, in
// their order.
struct Session::ShareSide {
    using Standing = OwnSlot::Standing;
    using Listing = sessionSide::Listing;
    using HandOver = sessionSide::HandOver;

    explicit ShareSide(std::string folder) : own(std::move(folder)) {}

    OwnSlot own;
    Listing listing;
    Keeping keeping;
    // What the history was handed of an inbox whose cut then failed: not handed again.
    KeptUncut keptUncut;
    HandOver handOver;

    // What a slot lost meanwhile still had on its way to the window stays with the name it was
    // sent to, whatever name signs in now.
    void take(store::SignInResult& result)
    {
        handOver.signedIn();
        own.take(result);
    }

    // What a check of the own slot found; the directory as it read it is kept, with its stamp
    // `now` (taken before the check) when the check wrote nothing.
    Standing noted(OwnSlot::Check check, const store::FileStamp& now)
    {
        if (check.directory)
            listing.saw(*check.directory, own, check.unwritten ? now : store::FileStamp{});
        return check.standing;
    }

    // Before anything is taken from the own inbox: Held while the own line still holds the name,
    // written back first when a reset blanked it. A directory that has not changed since it was
    // last read (`now` is its stamp) is not read again. A line just written back changed the file:
    // the next drain looks once more.
    Standing standingForDrain(const store::FileStamp& now)
    {
        if (listing.unchangedSince(now) &&
            store::ownLine(listing.rotation.lines(), own.slot(), own.name()) == store::OwnLine::Held)
            return Standing::Held;
        return noted(own.keepLine(timeBounds::kTickWait), now);
    }

    // The own inbox emptied; the history keeps what was found before the inbox is cut, each
    // record once however often the cut fails. The first slice is made at once unless an earlier
    // drain still has slices to make (one whose slice failed for memory stays so until the close).
    DrainedInbox drain(const std::string& folder)
    {
        store::BeforeCut keeper;
        if (keeping.drained) {
            keeper = [this](std::string_view bytes) {
                if (const std::string_view fresh = keptUncut.notYetKept(bytes); !fresh.empty())
                    keeping.drained(own.name(), fresh);
            };
        }
        const bool behindAnother = handOver.slicesToMake();
        // What an earlier run was not shown comes with the first drain of the sign-in, before
        // the inbox's records, and waits no longer once they are on their way.
        std::string earlier = handOver.waitingUnseen ? handOver.waiting->read(own.name()) : std::string();
        const bool hadEarlier = !earlier.empty();
        TakenInbox taken = drainOwnInbox(folder, own.slot(), keeper, behindAnother, std::move(earlier));
        handOver.tookFromInbox(own.name(), std::move(taken.rest));
        DrainedInbox& drained = taken.drained;
        if (!drained.oversize)
            keptUncut.cut();
        if (handOver.waitingUnseen && !drained.oversize) {
            if (hadEarlier)
                handOver.waiting->forget(own.name());
            handOver.waitingUnseen = false;
        }
        return std::move(drained);
    }

    // What the own inbox still held when the sign-out took it: it waits here with the rest, and
    // the history keeps it as any drained record. False, with the reason, when it cannot wait.
    bool keepLeftovers(std::string_view records, std::string& problem)
    {
        try {
            handOver.waiting->add(own.name(), std::string(records));
        } catch (const WaitingError& e) {
            problem = e.what();
            return false;
        }
        if (keeping.drained) {
            if (const std::string_view fresh = keptUncut.notYetKept(records); !fresh.empty())
                keeping.drained(own.name(), fresh);
        }
        return true;
    }

    // What the close found of records the window was not shown.
    struct GivenBack {
        bool stayListed = false;  // they wait in the own inbox: the own line is not blanked
        std::string problem;      // why they could not wait on this workstation
    };

    // Records the window was not handed yet wait on this workstation for their name's next
    // sign-in, never in a slot that the sign-out frees for anybody. Where they cannot be written
    // there, those of the own name go back to the front of the own inbox and the own line stays
    // (a ghost that the name takes back with its inbox). The history hears of records put back in
    // the inbox, and of those a failed cut left behind them, kept as well: the next drain, in
    // this run or the next, keeps neither again.
    GivenBack giveBackUnshown(const std::string& folder)
    {
        GivenBack result;
        std::string given;
        for (auto& [owner, records] : handOver.takeUnshown()) {
            try {
                if (handOver.waiting != nullptr) {
                    handOver.waiting->add(owner, records);
                    continue;
                }
            } catch (const WaitingError& e) {
                if (result.problem.empty())
                    result.problem = e.what();
            }
            if (!own.held() || !store::sameName(owner, own.name()))
                continue;
            try {
                store::returnRecords(folder, own.slot(), records, timeBounds::kUserWait);
                given = std::move(records);
                result.stayListed = true;
            } catch (const store::StoreError&) {
            }
        }
        if (!own.held())
            return result;
        try {
            if (keptUncut.any()) {
                const std::string inbox = ownInbox(folder);
                if (inbox.starts_with(given))
                    given += keptUncut.handedOn(std::string_view(inbox).substr(given.size()));
            }
        } catch (const store::StoreError&) {
        }
        if (!given.empty() && keeping.givenBack)
            keeping.givenBack(own.name(), given);
        return result;
    }

    std::string ownInbox(const std::string& folder) const
    {
        return store::LockedFile(store::inboxPath(folder, own.slot()), store::LockedFile::Access::Read,
                                 timeBounds::kUserWait)
            .readAll();
    }

    bool settle(const std::string& folder, Standing standing, Listed& listed);
    bool keepOwnLine(const std::string& folder, const store::FileStamp& before, bool ownByteHeld, store::Wait wait,
                     Listed& listed);
};

}  // namespace xuma
