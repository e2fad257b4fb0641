#pragma once
// Who this instance is on the share: its name and slot, the online list as last read, and the
// file work that keeps them true: start-up, sign-in, refresh, the inbox drain, send, sign-out
// and reset, each a job on the share runner. The main window shows what the session reports and
// forwards the user's commands; no widget is needed here.
//
// A signed-in session holds its slot's liveness byte (store/Liveness.h) and never reads or blanks
// a slot that is no longer its own: before a drain takes anything, and at every refresh, it
// makes sure its line still holds its name. A line blanked by a reset elsewhere gets the name back;
// a line that holds another name, or a name listed elsewhere meanwhile, signs this session out.
#include "Arrivals.h"
#include "Reporting.h"
#include "ShareHealth.h"
#include "ShareThread.h"
#include "store/Inbox.h"
#include "store/Lines.h"
#include "store/LockedFile.h"
#include "store/Wait.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xuma {

class ShareWatcher;

class Session : public QObject {
    Q_OBJECT
public:
    // Told on the share thread, in the order of the file work, when a slot has been claimed and
    // when it is let go: for a sign-out that must still be possible when no window is left.
    struct ClaimHooks {
        std::function<void(const std::string& folder, int slot, const std::string& name)> claimed;
        std::function<void()> released;
    };

    // Failures are shown through `errors`; the watcher, when there is one, starts a drain or a
    // refresh as soon as the own inbox or the directory changes.
    Session(std::string folder, ShareRunner& share, ShareWatcher* watcher, ErrorSink errors, QObject* parent = nullptr);
    ~Session() override;

    const std::string& folder() const { return folder_; }
    bool signedIn() const { return slot_ >= 0; }
    int slot() const { return slot_; }                 // -1 until signed in
    const std::string& name() const { return name_; }  // as the files hold it; empty until signed in
    // The user directory as last read, line for line and byte for byte.
    const store::Lines& online() const { return online_; }
    // Whether the last reading of the online list changed it, or who of it runs.
    bool onlineChanged() const { return onlineChanged_; }
    // Since when the share has not answered the timer work; none while it answers.
    std::optional<ShareHealth::Clock::time_point> silentSince() const { return silentSince_; }
    // Whether the line names a running instance; false for a blank line and for a ghost.
    bool isRunning(int slot) const;
    // The slot the online list gives the name, in any letter case; -1 when empty or not listed.
    int slotOf(const std::string& name) const;
    // Whether the name is listed by an instance that runs.
    bool isListedAndRunning(const std::string& name) const { return isRunning(slotOf(name)); }

    // What the history keeps of the file work, told on the share thread: the own inbox's bytes
    // before a drain cuts it, and a sent record once it is in the peer's inbox, before the window
    // hears of it. Names and payloads are the files' bytes. A close that can keep what the window
    // was not shown yet nowhere but in the own inbox gives it back there, with givenBack: records
    // drained, so kept, once already.
    struct Keeping {
        std::function<void(const std::string& own, std::string_view inboxBytes)> drained;
        std::function<void(const std::string& own, const std::string& peer, const std::string& payload)> sent;
        std::function<void(const std::string& own, std::string_view records)> givenBack;
    };

    // How many refreshes found the directory unchanged and did not read it: for the bench.
    int readsSkipped() const { return readsSkipped_; }

    void setClaimHooks(ClaimHooks hooks);
    void setKeeping(Keeping keeping);
    // The folder on this workstation where records taken from the own inbox that the window was
    // not shown wait for their name's next sign-in (WaitingRecords). Without it, a close gives
    // them back to the own inbox and leaves the name listed.
    void setWaitingPlace(const QString& folder);
    // Whether records the window could not show by the close wait on this workstation.
    bool keepsUnshown() const { return keepsUnshown_; }
    // Records a drain took that reached the window once the close had begun (see closing): they
    // wait on this workstation with the rest for the name's next sign-in.
    void keepUnshown(std::string records);
    // The names whose liveness matters most now (the partners of open conversations, the game
    // peer): every refresh tries them, where the others are tried a few at a time in turn.
    void setPriorityNames(std::vector<std::string> names) { priorityNames_ = std::move(names); }
    // Takes what each drain emptied from the own inbox, its first slice made already, on the
    // user-interface thread (Arrivals::take); what it throws is reported as the poll's failure.
    void setDrainSink(std::function<void(DrainedInbox&)> sink) { drainSink_ = std::move(sink); }
    // Makes the next slice of what the drains took behind their first slices, on the share
    // thread (DrainedInbox::more): the session holds those records until a slice or the close
    // takes them.
    Arrivals::MakeSlice sliceMaker() const;

    // Start-up: the directory is read and written back in its proper form.
    void start();
    // Signs in under the name; reports signInCompleted or signInRefused. A second call while one is
    // with the share does nothing.
    void signIn(const std::string& name);
    // The refresh the user asks for waits for a busy directory as what the user starts does.
    void refresh();
    // Timer work, or what a change notice asks for (soon): never piles up, waits a quarter second.
    void refreshByTimer(bool soon);
    void drainByTimer(bool soon);
    // Appends the record (own name, payload) to the inbox of the slot the directory gives the peer
    // when the record is written; onSent once it is there. False, and nothing written, when the
    // peer is empty or not in the online list; onGone, and nothing written, when the peer is no
    // longer listed by then. A failed write is reported, then onFailed runs. The history keeps
    // the record as a sent line only when the own conversation shows it as one.
    enum class OwnLine {
        Shown,
        NotShown
    };
    bool send(const std::string& peer, const std::string& payload, std::function<void()> onSent,
              std::function<void()> onFailed = {}, std::function<void()> onGone = {}, OwnLine ownLine = OwnLine::Shown);
    // The close: queued behind the work asked for so far, it signs out whatever this instance
    // holds by then, a sign-in still queued included. Reports signedOut, also after a failure.
    void signOut();
    // Empties the directory for everybody; reports resetDone once it is empty.
    void reset();
    // The program ends: no more change notices.
    void stopWatching();

signals:
    void onlineListChanged();
    // The share stopped answering, or answers again: see silentSince.
    void shareAnswerChanged();
    void signInRefused();
    void signInCompleted();
    // Signed out by what others wrote: the slot is somebody else's, or the name listed elsewhere.
    void slotLost();
    void signedOut();
    // The close has begun: from now on the window shows nothing more that arrives.
    void closing();
    void resetDone();
    // A sign-in or the close found the directory busy for a user's patience and waits on (true,
    // told at each busy answer), or is done waiting (false).
    void waitingForDirectory(bool waiting);
    // The own inbox has something to take at once (a change notice, or what waited at sign-in).
    // Inbound drains when it is ready for more: a drain still being handed over comes first.
    void drainWanted();

private:
    struct ShareSide;
    struct Listed;
    struct Drained;
    struct TimerWork {
        explicit TimerWork(ShareHealth::Work work) : kind(work) {}
        ShareHealth::Work kind;
        InFlight flight;
        TickReporter ticks;
    };

    template <typename Job, typename Apply>
    void runTimerWork(TimerWork& work, bool soon, Job job, Apply apply);
    void applyListed(Listed& listed);
    void handOverThenLose(DrainedInbox& drained);
    // A digest made on the share thread tells an unchanged listing without a pass over it here.
    void setOnline(store::Lines lines, std::vector<bool> running, std::optional<std::uint64_t> digest = {});
    void lose();
    void rewriteAtStart();
    void signInAttempt(const std::string& name);
    // What a sign-out ends with, filled in by its tries on the share thread.
    struct SignedOut {
        store::Lines lines;
        std::string problem;  // why records not shown yet could not be kept on this workstation
        bool stayedListed = false;
    };
    void signOutAttempt(std::shared_ptr<SignedOut> out, bool first);
    static void signOutKeepingLeftovers(const std::string& folder, ShareSide& side, SignedOut& out);
    bool keepWaitingForDirectory(const std::exception_ptr& error);
    void stopWaitingForDirectory();
    void noteShare();
    void tellNotKept(const std::string& why, bool inInbox);
    void letGoOffTheWindow(store::Lines lines);
    std::function<Listed()> refreshJob(store::Wait wait) const;
    std::function<Listed()> digestedRefreshJob(store::Wait wait) const;

    std::string folder_;
    ShareRunner& share_;
    ShareWatcher* watcher_;
    ErrorSink errors_;
    std::function<void(DrainedInbox&)> drainSink_;
    std::string name_;
    int slot_ = -1;
    store::Lines online_;
    std::vector<std::string> priorityNames_;
    std::vector<bool> running_;
    bool signingIn_ = false;
    bool keepsUnshown_ = false;
    // Since when a sign-in or the close has waited for the directory, and whether it was told.
    std::chrono::steady_clock::time_point directoryWaitSince_;
    bool waitingForDirectory_ = false;
    int readsSkipped_ = 0;
    bool closing_ = false;
    bool onlineChanged_ = true;
    std::optional<std::uint64_t> onlineDigest_;
    ShareHealth health_;
    std::optional<ShareHealth::Clock::time_point> silentSince_;
    TimerWork refresh_{ShareHealth::Work::Refresh};
    TimerWork drain_{ShareHealth::Work::Drain};
    // What the share thread knows of the own slot (OwnSlot) and of the directory, touched only by
    // jobs, in their order.
    std::shared_ptr<ShareSide> side_;
};

}  // namespace xuma
