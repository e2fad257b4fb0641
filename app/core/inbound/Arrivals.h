#pragma once
// The records of a drain on their way to the window, through Inbound. However many an inbox
// holds (up to the size limit, tens of millions of short records), the window takes them a slice
// at a time, in file order, with its event loop running between two slices: it goes on answering
// and repainting under a flood. Splitting, cutting, decoding and telling what each record is are
// done on the share thread: for the first slice in the drain's own job, so that a drain of one
// slice takes no second trip through the share thread's queue; for each later one while the
// window works on the slice before.
#include "Limits.h"
#include "Reporting.h"
#include "ShareThread.h"
#include "store/Inbox.h"
#include "store/Payloads.h"

#include <QObject>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xuma {

// What an arriving record is to the conversations. Decided once, as Inbound routes the record in
// file order (what an invitation is depends on the game switch at that moment); the view, the
// unread count and the notices all go by it.
enum class Reading : unsigned char {
    Game,        // a game record: no part of any conversation
    Line,        // a line of the conversation with its sender
    Invitation,  // an invitation that raised the banner: its line reads "<game invitation>"
    Dropped,     // a line from a new sender while too many conversations are open: shown nowhere
};

// One received record, made ready for the window: its payload cut when longer than any copy
// sends, what it is, and for a chat line its name and text as the screen shows them.
struct ReceivedLine {
    store::MailRecord record;
    QString sender;   // empty for a game record
    QString payload;  // likewise; once routed, the text as the conversation shows it
    store::PayloadKind kind = store::PayloadKind::Chat;
    Reading reading = Reading::Game;  // set as it is routed
    // The conversation shows it in other words than the record's (an invitation as its mark, a
    // file offered as a file): the history keeps those words too.
    bool reworded = false;
    // Shown in a conversation: a line the user can read there.
    bool shown() const { return reading == Reading::Line || reading == Reading::Invitation; }
};

// What the drain job hands back: the first slice of the records it emptied from the own inbox
// (none when the inbox was empty), whether more follow, or an own inbox above the size limit,
// with the stamp that tells when someone has changed it. A drain of one slice so reaches the
// window with the drain's answer, not behind other share work. What follows the first slice
// stays on the share thread, in the session's hand-over (SessionShareSide.h), the one place
// that holds it: the window asks for it a slice at a time (Arrivals), and the close takes back
// what no slice carried.
struct DrainedInbox {
    struct Oversize {
        store::FileStamp stamp;
        std::exception_ptr error;
    };
    std::vector<ReceivedLine> first;
    bool more = false;
    std::optional<Oversize> oversize;
};

// A slice of a drain's records made ready for the window; the last of its drain when `last`.
struct Slice {
    std::vector<ReceivedLine> arrivals;
    bool last = true;
};

// The next slice of `records`, on the share thread.
Slice nextSlice(store::RecordReader& records);

// The drain job's own: what the window gets, and the records that follow its first slice (none
// when the first carries them all), for the session's hand-over.
struct TakenInbox {
    DrainedInbox drained;
    std::shared_ptr<store::RecordReader> rest;
};

// The drain job, on the share thread: empties the own inbox under its lock, telling beforeCut
// what it found before the inbox is cut, and makes the first slice unless an earlier drain has
// slices still to be made (behindAnother): its records then wait whole behind those, where the
// close can still give them back. A busy inbox, or any other failure (a first slice that finds
// no memory too), throws as the store does.
// Records of an earlier run that the window was not shown (`earlier`, whole records) come first,
// before anything the inbox holds now: they were sent before it.
TakenInbox drainOwnInbox(const std::string& folder, int slot, const store::BeforeCut& beforeCut = {},
                         bool behindAnother = false, std::string earlier = {});

// What the history was handed of the own inbox before a cut that then failed (an inbox that may
// only be read, a share that fails its writes): the inbox still begins with those records, as
// senders only append behind them, so the next drain hands on what follows them, not the same
// lines again at every tick. A cut that succeeds forgets them.
class KeptUncut {
public:
    // The inbox's bytes from the first record not handed on yet; from here on the whole records
    // of all of them count as handed on, until cut().
    std::string_view notYetKept(std::string_view inboxBytes);
    // The front of the inbox's bytes handed on already, empty when the inbox no longer begins
    // with them; the close tells the history of them as of records given back.
    std::string_view handedOn(std::string_view inboxBytes) const;
    bool any() const { return end_ > 0; }
    void cut() { end_ = 0; }

private:
    std::size_t end_ = 0;   // where the whole records handed on end
    std::size_t hash_ = 0;  // of the bytes up to there
};

class Arrivals : public QObject {
public:
    using Deliver = std::function<void(std::vector<ReceivedLine>&)>;
    // Makes the next slice of the drain being handed over, on the share thread.
    using MakeSlice = std::function<Slice()>;

    // deliver (Inbound::route) takes each slice on the window's thread; what it throws, and a
    // later slice that could not be made (no memory, the rest of that drain then left for the
    // close), go to `errors`.
    Arrivals(ShareRunner& share, MakeSlice makeSlice, Deliver deliver, ErrorSink errors);

    // The drain's answer: its first slice is delivered at once, or queued with it behind the drain
    // being handed over; the share thread is asked for more only when a drain held more than a
    // slice. An own inbox above the size limit throws its error the first time it is seen and
    // again only once its size or time of last change differs: it stays so until someone changes
    // it, and a box every second would only keep the user from the window.
    void take(DrainedInbox& drained);
    // Records of the last drain are still to be handed over.
    bool busy() const { return busy_; }
    // Runs `then` once the last records are handed over, in place of any earlier one; at once
    // when none are pending.
    void whenDone(std::function<void()> then);
    // The close has begun: what was taken from the inbox and still reaches this side (a slice
    // made meanwhile, a drain's first slice) goes to `keep` in place of the window, in file
    // order, and no further slice is made: the rest stays with the share thread for the close.
    void close(Deliver keep);

private:
    void handOver(DrainedInbox drained);
    void deliver(std::vector<ReceivedLine>& slice);
    void askForSliceSoon();
    void askForSlice();
    void handOverNext();

    ShareRunner& share_;
    MakeSlice makeSlice_;
    Deliver deliver_;
    ErrorSink errors_;
    bool busy_ = false;
    // Drains that came back while one was being handed over: a change notice during a drain asks
    // for one more, which may take records before the window has all of the first. Each keeps
    // the first slice it made, when the earlier drain had all of its slices made by then.
    std::deque<DrainedInbox> waiting_;
    std::function<void()> whenDone_;
    Deliver keep_;  // once the close has begun
    std::optional<store::FileStamp> oversizeReported_;
};

}  // namespace xuma
