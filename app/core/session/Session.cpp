#include "Session.h"

#include "Dialogs.h"
#include "OwnSlot.h"
#include "SessionShareSide.h"
#include "ShareWatcher.h"
#include "TimeBounds.h"
#include "WaitingRecords.h"
#include "store/DataFolder.h"
#include "store/InboxLook.h"
#include "store/LockedFile.h"
#include "store/Liveness.h"
#include "store/Names.h"
#include "store/ProbeRotation.h"
#include "store/StoreError.h"
#include "store/UserDirectory.h"

#include <optional>
#include <utility>

namespace xuma {

namespace {
using Standing = OwnSlot::Standing;
using sessionSide::HandOver;
}  // namespace

// What a refresh hands back: the directory, who runs, and whether the own slot was lost, with
// what waited in its inbox when it was given up.
struct Session::Listed {
    store::Lines lines;
    std::vector<bool> running;
    bool read = false;     // false when the slot was lost before the directory was read
    bool skipped = false;  // the directory had not changed: not read again
    bool lost = false;
    std::optional<DrainedInbox> lastDrain;
    std::optional<std::uint64_t> digest;
};

namespace {

// FNV-1a over the lines, each closed by a byte no line holds, and who of them runs.
std::uint64_t digestOf(const store::Lines& lines, const std::vector<bool>& running)
{
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (const char c : lines[i])
            add(static_cast<unsigned char>(c));
        add(i < running.size() && !running[i] ? '\n' : '\r');
    }
    return hash;
}

}  // namespace

struct Session::Drained {
    DrainedInbox inbox;
    bool lost = false;
};

Session::Session(std::string folder, ShareRunner& share, ShareWatcher* watcher, ErrorSink errors, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), share_(share), watcher_(watcher), errors_(std::move(errors)),
      side_(std::make_shared<ShareSide>(folder_))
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
        this,
        [side = side_, hooks = std::move(hooks)] {
            side->own.setHooks({hooks.claimed, hooks.released});
        },
        [] {}, failureReporter(errors_));
}

void Session::setWaitingPlace(const QString& folder)
{
    keepsUnshown_ = true;
    share_.run(
        this, [side = side_, folder] { side->handOver.waiting = std::make_shared<WaitingRecords>(folder); }, [] {},
        failureReporter(errors_));
}

void Session::setKeeping(Keeping keeping)
{
    share_.run(
        this, [side = side_, keeping = std::move(keeping)] { side->keeping = keeping; }, [] {},
        failureReporter(errors_));
}

void Session::setOnline(store::Lines lines, std::vector<bool> running, std::optional<std::uint64_t> digest)
{
    running.resize(lines.size(), true);
    onlineChanged_ = !digest || digest != onlineDigest_;
    onlineDigest_ = digest;
    letGoOffTheWindow(std::exchange(online_, std::move(lines)));
    running_ = std::move(running);
    emit onlineListChanged();
}

// Millions of lines take longer to free than the window may stand still: the share thread frees
// them, behind its work.
void Session::letGoOffTheWindow(store::Lines lines)
{
    constexpr std::size_t kFreedHere = 100000;
    if (lines.size() <= kFreedHere)
        return;
    auto held = std::make_shared<store::Lines>(std::move(lines));
    share_.runInBackground(
        this, [held]() mutable { held.reset(); }, [] {}, [](std::exception_ptr) {});
}

void Session::start()
{
    directoryWaitSince_ = std::chrono::steady_clock::now();
    rewriteAtStart();
    if (watcher_ != nullptr)
        watcher_->watch({}, store::userDirectoryPath(folder_));
}

// A crowd starting at nine keeps the directory busy as a crowd signing in does: the start-up
// waits it out as a sign-in does, the window told.
void Session::rewriteAtStart()
{
    struct Seen {
        store::Lines lines;  // filled as soon as it is read, so a failed write keeps it
        std::vector<bool> running;
        std::exception_ptr error;
    };
    share_.run(
        this,
        [folder = folder_, side = side_, first = priorityNames_] {
            Seen seen;
            try {
                store::writeBackDirectory(folder, seen.lines, timeBounds::kUserWait);
            } catch (...) {
                seen.error = std::current_exception();
            }
            // Only the names that matter now are tried here: on a share every try is a round trip,
            // and a sign-in typed at once must not wait behind a thousand of them. The others show
            // as running until the refreshes' turn has tried them.
            side->listing.rotation.read(seen.lines);
            if (!seen.error) {
                try {
                    side->listing.tryFirst(folder, first);
                } catch (const store::StoreError&) {
                }
            }
            seen.running = side->listing.rotation.alive();
            return seen;
        },
        [this](Seen&& seen) {
            if (seen.error && !closing_ && keepWaitingForDirectory(seen.error)) {
                rewriteAtStart();
                return;
            }
            stopWaitingForDirectory();
            setOnline(std::move(seen.lines), std::move(seen.running));
            if (seen.error)
                reportFailure(errors_, seen.error);
        },
        failureReporter(errors_));
}

// A refresh reads the directory only when it changed, then tries a few names' bytes once its lock
// is let go (the own slot, the names that matter now, the rest in turn). A signed-in session keeps
// its own line: a blank one gets the name back, and one that is somebody else's now signs this
// session out. The own byte is kept on the file at the path, and taken again when lost.
std::function<Session::Listed()> Session::refreshJob(store::Wait wait) const
{
    return [folder = folder_, side = side_, first = priorityNames_, wait] {
        // The stamp comes from an open, which asks the server: another workstation's sign-in is
        // seen at the next refresh, however long the client keeps attributes.
        store::DirectoryProbe probe(store::userDirectoryPath(folder));
        const store::FileStamp& before = probe.stamp();
        Listed listed;
        OwnSlot& own = side->own;
        if (own.held() && !side->settle(folder, side->noted(own.retakeIfNeeded(before, false, wait), before), listed))
            return listed;
        listed.skipped = !side->listing.readUnlessUnchanged(probe, wait);
        const bool ownByteHeld = side->listing.tryNames(probe, first, own);
        listed.read = true;
        if (own.held() && !side->keepOwnLine(folder, before, ownByteHeld, wait, listed))
            return listed;
        listed.lines = side->listing.rotation.lines();
        listed.running = side->listing.rotation.alive();
        return listed;
    };
}

// The own line in the directory as the refresh read it. False when the slot was lost.
bool Session::ShareSide::keepOwnLine(const std::string& folder, const store::FileStamp& before, bool ownByteHeld,
                                     store::Wait wait, Listed& listed)
{
    const auto fillListed = [&] {
        listed.lines = listing.rotation.lines();
        listed.running = listing.rotation.alive();
    };
    switch (store::ownLine(listing.rotation.lines(), own.slot(), own.name())) {
    case store::OwnLine::Held: {
        if (ownByteHeld)
            return true;
        // Another descriptor holds the own byte: taken again under the directory's lock if that
        // was only a brief try, else the slot is lost.
        const Standing standing = noted(own.retakeIfNeeded(before, true, wait), before);
        fillListed();
        return settle(folder, standing, listed);
    }
    case store::OwnLine::Blank: {
        const Standing standing = noted(own.keepLine(wait), before);
        fillListed();
        return settle(folder, standing, listed);
    }
    case store::OwnLine::Taken:
        own.letGo();
        listed.lost = true;
        fillListed();
        return false;
    }
    return true;
}

// True while the slot is held. A slot to be given up is drained once more first; a drain that
// fails keeps the slot until the next try, so nothing that waited is left to the next owner.
bool Session::ShareSide::settle(const std::string& folder, Standing standing, Listed& listed)
{
    if (standing == Standing::Held)
        return true;
    if (standing == Standing::DrainFirst) {
        listed.lastDrain = drain(folder);
        own.letGo();
    }
    listed.lost = true;
    return false;
}

// The directory as read moves in: a long one is not copied on the window's thread.
void Session::applyListed(Listed& listed)
{
    if (listed.skipped)
        ++readsSkipped_;
    if (listed.read)
        setOnline(std::move(listed.lines), std::move(listed.running), listed.digest);
    if (listed.lastDrain)
        handOverThenLose(*listed.lastDrain);
    else if (listed.lost)
        lose();
}

Arrivals::MakeSlice Session::sliceMaker() const
{
    return [side = side_] { return side->handOver.nextSlice(); };
}

// What the own inbox held when the slot was given up goes to the window before the sign-in panel.
void Session::handOverThenLose(DrainedInbox& drained)
{
    try {
        if (drainSink_)
            drainSink_(drained);
    } catch (...) {
        lose();
        throw;
    }
    lose();
}

std::function<Session::Listed()> Session::digestedRefreshJob(store::Wait wait) const
{
    return [job = refreshJob(wait)] {
        Listed listed = job();
        if (listed.read)
            listed.digest = digestOf(listed.lines, listed.running);
        return listed;
    };
}

void Session::refresh()
{
    share_.run(
        this, digestedRefreshJob(timeBounds::kUserWait), [this](Listed listed) { applyListed(listed); },
        failureReporter(errors_));
}

// Timer work never piles up: while a job of its kind is with the share, a tick skips, and a
// change notice asks for one more once it is done. A busy file is waited for only briefly. A
// share that does not answer is one quiet state (ShareHealth), not a box at every tick.
template <typename Job, typename Apply>
void Session::runTimerWork(TimerWork& work, bool soon, Job job, Apply apply)
{
    auto done = [this, &work, apply = std::move(apply)](auto&& value) {
        health_.answered(work.kind);
        noteShare();
        work.ticks.run(errors_, [&] { apply(value); });
    };
    auto failed = [this, &work](std::exception_ptr error) {
        const bool unanswered = health_.failed(work.kind, error);
        noteShare();
        if (!unanswered)
            work.ticks.fail(errors_, error);
    };
    if (soon)
        share_.runSoon(work.flight, this, std::move(job), std::move(done), std::move(failed));
    else
        share_.runIfIdle(work.flight, this, std::move(job), std::move(done), std::move(failed));
    // A job still with the share from an earlier tick may be stuck there.
    if (work.flight.active())
        health_.sent(work.kind);
    noteShare();
}

void Session::noteShare()
{
    const auto since = health_.silentSince();
    if (since == silentSince_)
        return;
    silentSince_ = since;
    emit shareAnswerChanged();
}

void Session::refreshByTimer(bool soon)
{
    if (closing_)
        return;
    runTimerWork(refresh_, soon, digestedRefreshJob(timeBounds::kTickWait),
                 [this](Listed& listed) { applyListed(listed); });
}

// The drain empties the own inbox under its lock and hands out what it emptied, once the own
// line has been seen to hold the own name: no record of a slot that is somebody else's is taken.
void Session::drainByTimer(bool soon)
{
    if (!signedIn() || closing_)
        return;
    auto job = [folder = folder_, side = side_] {
        Drained drained;
        OwnSlot& own = side->own;
        HandOver& handOver = side->handOver;
        if (!own.held())
            return drained;
        // An empty inbox has nothing to take: one look (store/InboxLook.h) that asks the server
        // where the folder is on one, and it is not locked. Records a close kept on this
        // workstation for the name are taken first. The own byte and line are the refresh's to
        // keep meanwhile.
        store::InboxLook& look = own.inboxLook();
        if (handOver.waitingUnseen && !handOver.waiting->any(own.name()))
            handOver.waitingUnseen = false;
        if (!handOver.waitingUnseen && !look.worthDraining())
            return drained;
        // Before anything is taken, the own byte is still held, on the file at the path, and the
        // own line still holds the name: records sent to the name after a copy signed in under it
        // while the server had forgotten the lock are that copy's.
        const store::FileStamp directory = store::DirectoryProbe(store::userDirectoryPath(folder)).stamp();
        const bool refused = !own.byteStillHeld();
        Standing standing = side->noted(own.retakeIfNeeded(directory, refused, timeBounds::kTickWait), directory);
        if (standing == Standing::Held)
            standing = side->standingForDrain(directory);
        switch (standing) {
        case Standing::Held:
            drained.inbox = side->drain(folder);
            break;
        case Standing::DrainFirst:
            drained.inbox = side->drain(folder);
            own.letGo();
            drained.lost = true;
            break;
        case Standing::Lost:
            drained.lost = true;
            break;
        }
        return drained;
    };
    runTimerWork(drain_, soon, std::move(job), [this](Drained& drained) {
        if (drained.lost)
            handOverThenLose(drained.inbox);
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
    directoryWaitSince_ = std::chrono::steady_clock::now();
    signInAttempt(name);
}

// One try of the sign-in, with a user's patience for the directory's lock; a storm's busy
// directory is tried again behind whatever the share was asked meanwhile.
void Session::signInAttempt(const std::string& name)
{
    struct SignedIn {
        store::SignInResult result;
        std::vector<bool> running;
    };
    auto job = [folder = folder_, side = side_, name, first = priorityNames_] {
        SignedIn signedIn{store::signIn(folder, name, timeBounds::kUserWait), {}};
        store::SignInResult& result = signedIn.result;
        if (!result.refused) {
            side->take(result);
        }
        side->listing.saw(result.directory, side->own);
        // Once the lock is let go, a few names are tried as at a refresh; should that fail, they
        // show as last found, and the claim stands.
        try {
            store::DirectoryProbe probe(store::userDirectoryPath(folder));
            side->listing.tryNames(probe, first, side->own);
        } catch (const store::StoreError&) {
        }
        signedIn.running = side->listing.rotation.alive();
        return signedIn;
    };
    share_.run(
        this, std::move(job),
        [this](const SignedIn& signedIn) {
            const store::SignInResult& result = signedIn.result;
            signingIn_ = false;
            stopWaitingForDirectory();
            if (closing_)
                return;
            setOnline(result.directory, signedIn.running);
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
        [this, name](std::exception_ptr error) {
            if (!closing_ && keepWaitingForDirectory(error)) {
                signInAttempt(name);
                return;
            }
            signingIn_ = false;
            stopWaitingForDirectory();
            reportFailure(errors_, error);
        });
}

// A directory busy for a user's whole patience is a crowd signing in or out at once, not a fault:
// the sign-in or the close waits on, up to kStormPatience, and the window is told at each busy
// answer (the share does answer: a close's deadline starts again).
bool Session::keepWaitingForDirectory(const std::exception_ptr& error)
{
    const bool busy = store::storeErrorIs(error, &store::StoreError::busy);
    if (!busy || std::chrono::steady_clock::now() - directoryWaitSince_ >= timeBounds::kStormPatience)
        return false;
    waitingForDirectory_ = true;
    emit waitingForDirectory(true);
    return true;
}

void Session::stopWaitingForDirectory()
{
    if (std::exchange(waitingForDirectory_, false))
        emit waitingForDirectory(false);
}

// The slot is looked up again as the record is written: the online list may be seconds old, and
// the peer's slot someone else's by now.
bool Session::send(const std::string& peer, const std::string& payload, std::function<void()> onSent,
                   std::function<void()> onFailed, std::function<void()> onGone, OwnLine ownLine)
{
    if (slotOf(peer) < 0)
        return false;
    share_.run(
        this,
        [folder = folder_, sender = name_, peer, payload, side = side_, ownLine] {
            const bool delivered = store::sendRecord(folder, peer, sender, payload, timeBounds::kUserWait) >= 0;
            if (delivered && ownLine == OwnLine::Shown && side->keeping.sent)
                side->keeping.sent(sender, peer, payload);
            return delivered;
        },
        [onSent = std::move(onSent), onGone = std::move(onGone)](bool delivered) {
            if (delivered)
                onSent();
            else if (onGone)
                onGone();
        },
        [this, onFailed = std::move(onFailed)](std::exception_ptr error) {
            reportFailure(errors_, error);
            if (onFailed)
                onFailed();
        });
    return true;
}

// A slot lost to someone else is never blanked: the directory is then written back as it is.
// Nor is the own line when records not shown yet had to go back to the own inbox: the name stays
// listed, as after a crash, and its next sign-in takes the slot back with them.
void Session::signOut()
{
    if (closing_)
        return;
    closing_ = true;
    emit closing();
    directoryWaitSince_ = std::chrono::steady_clock::now();
    signOutAttempt(std::make_shared<SignedOut>(), true);
}

// Queued behind the sign-out, which has kept what the drains had not handed over yet: what
// reaches the window now was taken from the inbox before that, so it goes ahead of it, each
// such slice behind the one before.
void Session::keepUnshown(std::string records)
{
    share_.run(
        this,
        [side = side_, records = std::move(records)] {
            HandOver& handOver = side->handOver;
            try {
                handOver.waiting->insert(side->own.name(), handOver.keptInFront, records);
                handOver.keptInFront += records.size();
            } catch (const WaitingError& e) {
                return std::string(e.what());
            }
            return std::string();
        },
        [this](const std::string& problem) {
            if (!problem.empty())
                tellNotKept(problem, false);
        },
        failureReporter(errors_));
}

// What lands in the own inbox after the last drain waits on this workstation too: the sign-out
// takes it under the directory's lock, past which no sender finds the name listed.
void Session::signOutKeepingLeftovers(const std::string& folder, ShareSide& side, SignedOut& out)
{
    std::string problem;
    store::SignOutResult result =
        store::signOut(folder, side.own.slot(), side.own.name(), timeBounds::kUserWait,
                       [&](std::string_view records) { return side.keepLeftovers(records, problem); });
    out.lines = std::move(result.directory);
    if (result.stayedListed) {
        out.stayedListed = true;
        if (out.problem.empty())
            out.problem = problem;
    }
}

// What the window was not handed yet is given back at the first try only; what that found is
// told once the sign-out has ended, after any try that waited out a busy directory.
void Session::signOutAttempt(std::shared_ptr<SignedOut> out, bool first)
{
    share_.run(
        this,
        [folder = folder_, side = side_, out, first] {
            OwnSlot& own = side->own;
            if (first) {
                const ShareSide::GivenBack given = side->giveBackUnshown(folder);
                out->problem = given.problem;
                out->stayedListed = given.stayListed;
            }
            if (out->stayedListed)
                out->lines = side->listing.rotation.lines();
            else if (own.held() && side->handOver.waiting != nullptr)
                signOutKeepingLeftovers(folder, *side, *out);
            else
                out->lines = store::signOut(folder, own.held() ? own.slot() : -1, own.name(), timeBounds::kUserWait);
            if (own.held())
                own.letGo();
        },
        [this, out] {
            stopWaitingForDirectory();
            setOnline(out->lines, running_);
            if (!out->problem.empty())
                tellNotKept(out->problem, out->stayedListed);
            emit signedOut();
        },
        [this, out](std::exception_ptr error) {
            if (keepWaitingForDirectory(error)) {
                signOutAttempt(out, false);
                return;
            }
            stopWaitingForDirectory();
            reportFailure(errors_, error);
            if (!out->problem.empty())
                tellNotKept(out->problem, out->stayedListed);
            emit signedOut();
        });
}

// The reset ends the program only once the directory is empty: when it could not be written, the
// user sees why and can try again, or sign out, when the file is free. The claim is given up in
// the same job, so no drain or refresh queued behind it writes the own name back.
void Session::reset()
{
    share_.run(
        this,
        [folder = folder_, side = side_] {
            store::resetDirectory(folder, timeBounds::kUserWait);
            if (side->own.held())
                side->own.letGo();
        },
        [this] {
            closing_ = true;
            setOnline({}, {});
            emit resetDone();
        },
        failureReporter(errors_));
}

void Session::tellNotKept(const std::string& why, bool inInbox)
{
    const QString text =
        inInbox
            ? QStringLiteral("The lines not shown yet could not be kept on this computer (%1). They wait in your inbox "
                             "on the share, and your name stays listed until you sign in again.")
            : QStringLiteral("The lines not shown yet could not be kept on this computer (%1).");
    errors_.dialogs->warning(errors_.window(), text.arg(QString::fromLocal8Bit(why.c_str())), errors_.title());
}

void Session::stopWatching()
{
    if (watcher_ != nullptr)
        watcher_->stop();
}

}  // namespace xuma
