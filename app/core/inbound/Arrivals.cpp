#include "Arrivals.h"

#include "FileText.h"
#include "TimeBounds.h"
#include "store/DataFolder.h"
#include "store/Payloads.h"
#include "store/StoreError.h"

#include <functional>
#include <utility>

namespace xuma {

namespace {

ReceivedLine prepared(store::MailRecord record)
{
    store::cutOverlongPayload(record.payload);
    const store::PayloadKind kind = store::kindOf(record.payload);
    ReceivedLine arrival{std::move(record), {}, {}, kind};
    if (!store::isGamePayload(arrival.record.payload)) {
        arrival.sender = fromFileText(arrival.record.sender);
        arrival.payload = fromFileText(arrival.record.payload);
    }
    return arrival;
}

}  // namespace

Slice nextSlice(store::RecordReader& reader)
{
    std::vector<store::MailRecord> records = reader.take(limits::kSliceRecords, limits::kSliceBytes);
    Slice slice;
    slice.arrivals.reserve(records.size());
    for (store::MailRecord& record : records)
        slice.arrivals.push_back(prepared(std::move(record)));
    slice.last = reader.atEnd();
    return slice;
}

// The first slice is made here, in the drain's own job: a drain that fits in one slice needs
// no second trip through the share thread's queue to reach the window.
TakenInbox drainOwnInbox(const std::string& folder, int slot, const store::BeforeCut& beforeCut, bool behindAnother,
                         std::string earlier)
{
    try {
        auto records = std::make_shared<store::RecordReader>(
            store::drainInboxRecords(folder, slot, timeBounds::kTickWait, beforeCut));
        if (!earlier.empty())
            records = std::make_shared<store::RecordReader>(std::move(earlier) + records->takeRest());
        if (records->atEnd())
            return {};
        if (behindAnother)
            return {{{}, true, std::nullopt}, std::move(records)};
        Slice first = nextSlice(*records);
        if (first.last)
            records.reset();
        return {{std::move(first.arrivals), !first.last, std::nullopt}, std::move(records)};
    } catch (const store::StoreError& e) {
        if (e.busy())
            throw;
        const auto stamp = store::oversizeStamp(store::inboxPath(folder, slot));
        if (!stamp)
            throw;
        return {{{}, false, DrainedInbox::Oversize{*stamp, std::current_exception()}}, nullptr};
    }
}

namespace {

std::size_t hashOf(std::string_view bytes)
{
    return std::hash<std::string_view>{}(bytes);
}

}  // namespace

std::string_view KeptUncut::notYetKept(std::string_view inboxBytes)
{
    const std::size_t from = handedOn(inboxBytes).size();
    // Whole records only: what lies behind them (a record a dead sender left cut off) is read
    // again next time, with whatever has landed behind it.
    end_ = store::wholeRecordsEnd(inboxBytes);
    hash_ = hashOf(inboxBytes.substr(0, end_));
    return inboxBytes.substr(from);
}

std::string_view KeptUncut::handedOn(std::string_view inboxBytes) const
{
    if (end_ > 0 && inboxBytes.size() >= end_ && hashOf(inboxBytes.substr(0, end_)) == hash_)
        return inboxBytes.substr(0, end_);
    return {};
}

Arrivals::Arrivals(ShareRunner& share, MakeSlice makeSlice, Deliver deliver, ErrorSink errors)
    : share_(share), makeSlice_(std::move(makeSlice)), deliver_(std::move(deliver)), errors_(std::move(errors))
{}

void Arrivals::deliver(std::vector<ReceivedLine>& slice)
{
    runReported(errors_, [&] { (keep_ ? keep_ : deliver_)(slice); });
}

void Arrivals::close(Deliver keep)
{
    keep_ = std::move(keep);
}

void Arrivals::take(DrainedInbox& drained)
{
    if (drained.oversize) {
        if (oversizeReported_ == drained.oversize->stamp)
            return;
        oversizeReported_ = drained.oversize->stamp;
        std::rethrow_exception(drained.oversize->error);
    }
    oversizeReported_.reset();
    if (drained.first.empty() && !drained.more)
        return;
    if (busy_) {
        waiting_.push_back(std::move(drained));
        return;
    }
    handOver(std::move(drained));
}

// Busy from the first slice on: the window may run its event loop while it takes one (a box),
// and a drain that comes back meanwhile must queue behind this one.
void Arrivals::handOver(DrainedInbox drained)
{
    busy_ = true;
    if (!drained.first.empty())
        deliver(drained.first);
    if (drained.more)
        askForSliceSoon();
    else
        handOverNext();
}

// The next slice is asked for from the event loop: what waited meanwhile (input, a repaint)
// comes first.
void Arrivals::askForSliceSoon()
{
    QMetaObject::invokeMethod(
        this, [this] { askForSlice(); }, Qt::QueuedConnection);
}

void Arrivals::askForSlice()
{
    if (keep_)
        return;
    share_.run(
        this, makeSlice_,
        [this](Slice slice) {
            // A drain the close gave back has nothing left to show.
            if (!slice.arrivals.empty())
                deliver(slice.arrivals);
            if (!slice.last) {
                askForSliceSoon();
                return;
            }
            handOverNext();
        },
        [this](std::exception_ptr error) {
            reportFailure(errors_, error);
            handOverNext();
        });
}

void Arrivals::handOverNext()
{
    if (waiting_.empty()) {
        busy_ = false;
        if (whenDone_)
            std::exchange(whenDone_, {})();
        return;
    }
    DrainedInbox next = std::move(waiting_.front());
    waiting_.pop_front();
    handOver(std::move(next));
}

void Arrivals::whenDone(std::function<void()> then)
{
    if (!busy()) {
        then();
        return;
    }
    whenDone_ = std::move(then);
}

}  // namespace xuma
