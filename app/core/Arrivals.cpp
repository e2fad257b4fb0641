/*
 * Turns a drained inbox into arrivals, slice by slice. drainOwnInbox returns either the records
 * or, for an oversize inbox, its stamp and error; take rethrows that error or puts the records in
 * a shared reader. Each slice is prepared in a job given to the ShareRunner and delivered in its
 * callback, and only then is the next one queued, so slices arrive in order.
 */
#include "Arrivals.h"

#include "FileText.h"
#include "TimeBounds.h"
#include "store/DataFolder.h"
#include "store/Payloads.h"
#include "store/StoreError.h"

#include <utility>

namespace xuma {

namespace {

Arrival prepared(store::MailRecord record)
{
    store::cutOverlongPayload(record.payload);
    Arrival arrival{std::move(record), {}, {}};
    // A game payload leaves both text fields empty; its bytes stay in the record.
    if (!store::isGamePayload(arrival.record.payload)) {
        arrival.sender = fromFileText(arrival.record.sender);
        arrival.payload = fromFileText(arrival.record.payload);
    }
    return arrival;
}

struct Slice {
    std::vector<Arrival> arrivals;
    bool last = true;
};

Slice nextSlice(store::RecordReader& reader)
{
    std::vector<store::MailRecord> records = reader.take(Arrivals::kSliceRecords, Arrivals::kSliceBytes);
    Slice slice;
    slice.arrivals.reserve(records.size());
    for (store::MailRecord& record : records)
        slice.arrivals.push_back(prepared(std::move(record)));
    slice.last = reader.atEnd();
    return slice;
}

} // namespace

DrainedInbox drainOwnInbox(const std::string& folder, int slot, const store::BeforeCut& beforeCut)
{
    try {
        return {store::drainInboxRecords(folder, slot, timeBounds::kTickWait, beforeCut), std::nullopt};
    } catch (const store::StoreError& e) {
        if (e.busy())
            throw;
        const auto stamp = store::oversizeStamp(store::inboxPath(folder, slot));
        // Without a stamp the failure has another cause, so it reaches the caller unchanged.
        if (!stamp)
            throw;
        return {{}, DrainedInbox::Oversize{*stamp, std::current_exception()}};
    }
}

Arrivals::Arrivals(ShareRunner& share, Deliver deliver, Failed failed)
    : share_(share), deliver_(std::move(deliver)), failed_(std::move(failed))
{
}

void Arrivals::take(DrainedInbox drained)
{
    if (drained.oversize) {
        // An equal stamp means this oversize inbox was already reported, so later polls stay
        // silent.
        if (oversizeReported_ == drained.oversize->stamp)
            return;
        oversizeReported_ = drained.oversize->stamp;
        std::rethrow_exception(drained.oversize->error);
    }
    // A drain that worked forgets the stamp, so the next oversize inbox is reported again.
    oversizeReported_.reset();
    if (drained.records.atEnd())
        return;
    reader_ = std::make_shared<store::RecordReader>(std::move(drained.records));
    askForSlice();
}

void Arrivals::askForSlice()
{
    share_.run(
        this, [reader = reader_] { return nextSlice(*reader); },
        [this](Slice slice) {
            deliver_(slice.arrivals);
            if (slice.last) {
                reader_.reset();
                finish();
                return;
            }
            // The next slice is asked for from the event loop: what waited meanwhile (input,
            // a repaint) comes first.
            QMetaObject::invokeMethod(this, [this] { askForSlice(); }, Qt::QueuedConnection);
        },
        [this](std::exception_ptr error) {
            reader_.reset();
            failed_(error);
            finish();
        });
}

void Arrivals::whenDone(std::function<void()> then)
{
    if (!busy()) {
        then();
        return;
    }
    // There is one slot: a second call while busy replaces the first callback.
    whenDone_ = std::move(then);
}

void Arrivals::finish()
{
    // The slot is emptied before the call, so the callback can itself register another one.
    if (whenDone_)
        std::exchange(whenDone_, {})();
}

} // namespace xuma
