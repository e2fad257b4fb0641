#include "Session.h"

#include "ShareWatcher.h"
#include "store/DataFolder.h"
#include "store/LockedFile.h"
#include "store/Names.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"

#include <utility>

namespace xuma {

// The own slot as the share thread sees it. The lease is the liveness byte: it is let go by the
// sign-out, or when the slot turns out to be somebody else's.
struct Session::Claim {
    std::string name;
    int slot = -1;
    std::unique_ptr<store::SlotLease> lease;
    // The directory's stamp when the own line was last seen holding the name: while the file is
    // unchanged, a drain need not read it again.
    store::FileStamp verified;
    ClaimHooks hooks;
    Keeping keeping;
    // What the drains took, in their order, until the window has been handed all of it.
    std::vector<std::shared_ptr<store::RecordReader>> handingOver;

    bool held() const { return lease != nullptr; }

    void tookFromInbox(const std::shared_ptr<store::RecordReader>& records)
    {
        std::erase_if(handingOver, [](const auto& taken) { return taken->atEnd(); });
        if (records != nullptr)
            handingOver.push_back(records);
    }

    // Records the window was not handed yet wait in the own inbox again, before the slot is let
    // go. Should that fail, the sign-out still goes ahead: a copy that cannot leave is a ghost.
    void giveBackUnshown(const std::string& folder)
    {
        if (!held())
            return;
        try {
            returnUnshown(folder, slot, std::exchange(handingOver, {}));
        } catch (const store::StoreError&) {
        }
    }

    void take(store::SignInResult& result)
    {
        name = result.name;
        slot = result.slot;
        lease = std::move(result.lease);
        verified = {};
    }

    void letGo()
    {
        lease.reset();
        slot = -1;
        if (hooks.released)
            hooks.released();
    }

    // Before anything is taken from the own inbox: true while the own line still holds the name,
    // written back first when a reset blanked it. A directory that has not changed since the
    // last look is not read again.
    bool stillHeld(const std::string& folder)
    {
        const store::FileStamp now = store::fileStamp(store::userDirectoryPath(folder));
        if (now.exists && now == verified)
            return true;
        const store::OwnSlotCheck check = store::keepOwnSlot(folder, slot, name, timeBounds::kTickWait);
        if (!check.held)
            letGo();
        // A line just written back changed the file: the next drain looks once more.
        else if (!check.relisted)
            verified = now;
        return check.held;
    }
};

// What a refresh hands back: the directory, who runs, and whether the own slot was lost.
struct Session::Listed {
    store::Lines lines;
    std::vector<bool> running;
    bool lost = false;
};

struct Session::Drained {
    DrainedInbox inbox;
    bool lost = false;
};

Session::Session(std::string folder, ShareRunner& share, ShareWatcher* watcher, ErrorSink errors,
                 QObject* parent)
    : QObject(parent), folder_(std::move(folder)), share_(share), watcher_(watcher),
      errors_(std::move(errors)), claim_(std::make_shared<Claim>())
{
    if (watcher_ != nullptr) {
        connect(watcher_, &ShareWatcher::inboxChanged, this, &Session::drainWanted);
        connect(watcher_, &ShareWatcher::directoryChanged, this, [this] { refreshByTimer(true); });
    }
}

Session::~Session() = default;

bool Session::isRunning(int slot) const
{
    return slot >= 0 && static_cast<std::size_t>(slot) < running_.size() && running_[static_cast<std::size_t>(slot)];
}

int Session::slotOf(const std::string& name) const
{
    return name.empty() ? -1 : store::findName(online_, name);
}

void Session::setClaimHooks(ClaimHooks hooks)
{
    share_.run(
        this, [claim = claim_, hooks = std::move(hooks)] { claim->hooks = hooks; }, [] {},
        failureReporter(errors_));
}

void Session::setKeeping(Keeping keeping)
{
    share_.run(
        this, [claim = claim_, keeping = std::move(keeping)] { claim->keeping = keeping; }, [] {},
        failureReporter(errors_));
}

void Session::setOnline(store::Lines lines, std::vector<bool> running)
{
    online_ = std::move(lines);
    running_ = std::move(running);
    running_.resize(online_.size(), true);
    emit onlineListChanged();
}

void Session::start()
{
    struct Seen {
        store::Lines lines;  // filled as soon as it is read, so a failed write keeps it
        std::vector<bool> running;
        std::exception_ptr error;
    };
    share_.run(
        this,
        [folder = folder_] {
            Seen seen;
            try {
                seen.running = store::rewriteDirectory(folder, seen.lines, timeBounds::kUserWait);
            } catch (...) {
                seen.error = std::current_exception();
            }
            return seen;
        },
        [this](const Seen& seen) {
            setOnline(seen.lines, seen.running);
            if (seen.error)
                reportFailure(errors_, seen.error);
        },
        failureReporter(errors_));
    if (watcher_ != nullptr)
        watcher_->watch({}, store::userDirectoryPath(folder_));
}

// The refresh of a signed-in session keeps its own line: a blank one gets the name back, and one
// that is somebody else's now signs this session out.
std::function<Session::Listed()> Session::refreshJob(store::Wait wait) const
{
    return [folder = folder_, claim = claim_, wait] {
        const store::FileStamp before = store::fileStamp(store::userDirectoryPath(folder));
        store::Listing listing = store::readListing(folder, wait);
        Listed listed{std::move(listing.lines), std::move(listing.alive)};
        if (!claim->held())
            return listed;
        switch (store::ownLine(listed.lines, claim->slot, claim->name)) {
        case store::OwnLine::Held:
            claim->verified = before;
            break;
        case store::OwnLine::Blank: {
            const store::OwnSlotCheck check = store::keepOwnSlot(folder, claim->slot, claim->name, wait);
            if (check.held) {
                listed.running.resize(check.directory.size(), false);
                listed.running[static_cast<std::size_t>(claim->slot)] = true;
                listed.lines = check.directory;
            } else {
                claim->letGo();
                listed.lost = true;
            }
            break;
        }
        case store::OwnLine::Taken:
            claim->letGo();
            listed.lost = true;
            break;
        }
        return listed;
    };
}

void Session::applyListed(const Listed& listed)
{
    setOnline(listed.lines, listed.running);
    if (listed.lost)
        lose();
}

void Session::refresh()
{
    share_.run(
        this, refreshJob(timeBounds::kUserWait), [this](const Listed& listed) { applyListed(listed); },
        failureReporter(errors_));
}

// Timer work never piles up: while a job of its kind is with the share, a tick skips, and a
// change notice asks for one more once it is done. A busy file is waited for only briefly.
template <typename Job, typename Apply>
void Session::runTimerWork(TimerWork& work, bool soon, Job job, Apply apply)
{
    auto done = [this, &work, apply = std::move(apply)](auto&& value) {
        work.ticks.run(errors_, [&] { apply(value); });
    };
    auto failed = [this, &work](std::exception_ptr error) {
        work.ticks.fail(errors_, error);
    };
    if (soon)
        share_.runSoon(work.flight, this, std::move(job), std::move(done), std::move(failed));
    else
        share_.runIfIdle(work.flight, this, std::move(job), std::move(done), std::move(failed));
}

void Session::refreshByTimer(bool soon)
{
    if (closing_)
        return;
    runTimerWork(refresh_, soon, refreshJob(timeBounds::kTickWait), [this](const Listed& listed) { applyListed(listed); });
}

// The drain empties the own inbox under its lock and hands out what it emptied, once the own
// line has been seen to hold the own name: no record of a slot that is somebody else's is taken.
void Session::drainByTimer(bool soon)
{
    if (!signedIn() || closing_)
        return;
    auto job = [folder = folder_, claim = claim_] {
        Drained drained;
        if (!claim->held())
            return drained;
        if (!claim->stillHeld(folder)) {
            drained.lost = true;
            return drained;
        }
        store::BeforeCut keep;
        if (claim->keeping.drained)
            keep = [&claim](std::string_view bytes) { claim->keeping.drained(claim->name, bytes); };
        drained.inbox = drainOwnInbox(folder, claim->slot, keep);
        claim->tookFromInbox(drained.inbox.records);
        return drained;
    };
    runTimerWork(drain_, soon, std::move(job), [this](Drained& drained) {
        if (drained.lost)
            lose();
        else if (drainSink_)
            drainSink_(drained.inbox);
    });
}

void Session::lose()
{
    if (!signedIn())
        return;
    slot_ = -1;
    name_.clear();
    if (watcher_ != nullptr)
        watcher_->watch({}, store::userDirectoryPath(folder_));
    emit slotLost();
}

// The claim and the liveness byte are taken together under the directory's lock; the share thread
// keeps the byte from then on, so a close queued behind this sign-in signs out what it claimed.
void Session::signIn(const std::string& name)
{
    if (signedIn() || signingIn_ || closing_)
        return;
    signingIn_ = true;
    auto job = [folder = folder_, claim = claim_, name] {
        store::SignInResult result = store::signIn(folder, name, timeBounds::kUserWait);
        if (result.refused)
            return result;
        claim->take(result);
        if (claim->hooks.claimed)
            claim->hooks.claimed(folder, claim->slot, claim->name);
        return result;
    };
    share_.run(
        this, std::move(job),
        [this](const store::SignInResult& result) {
            signingIn_ = false;
            if (closing_)
                return;
            setOnline(result.directory, result.alive);
            if (result.refused) {
                emit signInRefused();
                return;
            }
            name_ = result.name;
            slot_ = result.slot;
            emit signInCompleted();
            if (watcher_ != nullptr)
                watcher_->watch(store::inboxPath(folder_, slot_), store::userDirectoryPath(folder_));
            // What waited in the inbox, or landed before the watch was in place, is taken at once.
            emit drainWanted();
        },
        [this](std::exception_ptr error) {
            signingIn_ = false;
            reportFailure(errors_, error);
        });
}

bool Session::send(const std::string& peer, const std::string& payload, std::function<void()> onSent,
                   std::function<void()> onFailed)
{
    const int slot = slotOf(peer);
    if (slot < 0)
        return false;
    share_.run(
        this,
        [folder = folder_, slot, sender = name_, peer, payload, claim = claim_] {
            store::appendRecord(folder, slot, sender, payload, timeBounds::kUserWait);
            if (claim->keeping.sent)
                claim->keeping.sent(sender, peer, payload);
        },
        [onSent = std::move(onSent)] { onSent(); },
        [this, onFailed = std::move(onFailed)](std::exception_ptr error) {
            reportFailure(errors_, error);
            if (onFailed)
                onFailed();
        });
    return true;
}

// A slot lost to someone else is never blanked: the directory is then written back as it is.
void Session::signOut()
{
    if (closing_)
        return;
    closing_ = true;
    share_.run(
        this,
        [folder = folder_, claim = claim_] {
            claim->giveBackUnshown(folder);
            const int slot = claim->held() ? claim->slot : -1;
            store::Lines lines = store::signOut(folder, slot, claim->name, timeBounds::kUserWait);
            if (claim->held())
                claim->letGo();
            return lines;
        },
        [this](const store::Lines& lines) {
            setOnline(lines, running_);
            emit signedOut();
        },
        [this](std::exception_ptr error) {
            reportFailure(errors_, error);
            emit signedOut();
        });
}

// The reset ends the program only once the directory is empty: when it could not be written, the
// user sees why and can try again, or sign out, when the file is free.
void Session::reset()
{
    share_.run(
        this, [folder = folder_] { store::resetDirectory(folder, timeBounds::kUserWait); },
        [this] {
            closing_ = true;
            setOnline({}, {});
            emit resetDone();
        },
        failureReporter(errors_));
}

void Session::stopWatching()
{
    if (watcher_ != nullptr)
        watcher_->stop();
}

} // namespace xuma
