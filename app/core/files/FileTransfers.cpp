#include "FileTransfers.h"

#include "HandOverFolder.h"

#include <QFileInfo>

#include <algorithm>

namespace xuma {

FileTransfers::FileTransfers(QString dataFolder, ShareRunner& share, SendLine sendLine, QObject* parent)
    : QObject(parent), dataFolder_(std::move(dataFolder)), share_(share), sendLine_(std::move(sendLine))
{}

// The copies under way stop with this object; a send's leaves nothing behind.
FileTransfers::~FileTransfers() = default;

const TransferRow* FileTransfers::row(int id) const
{
    const auto at = std::find_if(rows_.begin(), rows_.end(), [id](const TransferRow& r) { return r.id == id; });
    return at == rows_.end() ? nullptr : &*at;
}

TransferRow* FileTransfers::find(int id)
{
    return const_cast<TransferRow*>(std::as_const(*this).row(id));
}

int FileTransfers::add(TransferRow row)
{
    row.id = nextId_++;
    rows_.push_back(std::move(row));
    const int id = rows_.back().id;
    emit added(id);
    return id;
}

// The local file is read here, never a file of the data folder: its name and size show at once.
int FileTransfers::send(const std::string& peer, const QString& source)
{
    const QFileInfo file(source);
    TransferRow row;
    row.way = TransferRow::Way::Sending;
    row.peer = peer;
    row.offer.name = offerName(file.fileName());
    row.offer.size = std::uint64_t(std::max<qint64>(0, file.size()));
    row.source = source;
    const int id = add(std::move(row));
    startWaiting();
    return id;
}

int FileTransfers::offered(const std::string& peer, const FileOffer& offer)
{
    const auto same = std::find_if(rows_.begin(), rows_.end(), [&](const TransferRow& r) {
        return r.way == TransferRow::Way::Receiving && r.offer.handOver == offer.handOver;
    });
    if (same != rows_.end())
        return same->id;
    TransferRow row;
    row.way = TransferRow::Way::Receiving;
    row.peer = peer;
    row.offer = offer;
    row.state = TransferRow::State::Offered;
    return add(std::move(row));
}

void FileTransfers::save(int id, const QString& destination)
{
    TransferRow* row = find(id);
    if (row == nullptr || row->way != TransferRow::Way::Receiving || row->state != TransferRow::State::Offered)
        return;
    row->destination = destination;
    row->state = TransferRow::State::Waiting;
    row->progress = {};
    emit changed(id);
    startWaiting();
}

void FileTransfers::decline(int id)
{
    TransferRow* row = find(id);
    if (row == nullptr || row->way != TransferRow::Way::Receiving || row->state != TransferRow::State::Offered)
        return;
    row->state = TransferRow::State::Declined;
    removeHandOver(row->offer.handOver);
    emit changed(id);
}

void FileTransfers::cancel(int id)
{
    TransferRow* row = find(id);
    if (row == nullptr || !row->active())
        return;
    if (const auto copy = running_.find(id); copy != running_.end()) {
        copy->second->cancel();  // its end comes through copied()
        return;
    }
    row->state = row->way == TransferRow::Way::Sending ? TransferRow::State::Cancelled : TransferRow::State::Offered;
    emit changed(id);
}

int FileTransfers::copying() const
{
    return int(running_.size());
}

// The rows that wait start in the order they were asked for, as places come free.
void FileTransfers::startWaiting()
{
    for (TransferRow& row : rows_) {
        if (copying() >= kMostAtOnce)
            return;
        if (row.state == TransferRow::State::Waiting && !running_.count(row.id))
            begin(row);
    }
}

void FileTransfers::begin(TransferRow& row)
{
    const int id = row.id;
    FileTransfer* copy = row.way == TransferRow::Way::Sending
                             ? FileTransfer::sending(row.source, dataFolder_, sizeLimit_(), options_, this)
                             : FileTransfer::saving(row.offer, dataFolder_, row.destination, options_, this);
    running_[id] = copy;
    row.state = TransferRow::State::Copying;
    connect(copy, &FileTransfer::progressed, this, [this, id](const TransferProgress& progress) {
        if (TransferRow* r = find(id)) {
            r->progress = progress;
            emit changed(id);
        }
    });
    connect(copy, &FileTransfer::finished, this, [this, id](const TransferOutcome& outcome) { copied(id, outcome); });
    emit changed(id);
    copy->start();
}

void FileTransfers::copied(int id, const TransferOutcome& outcome)
{
    if (const auto copy = running_.find(id); copy != running_.end()) {
        copy->second->deleteLater();
        running_.erase(copy);
    }
    TransferRow* row = find(id);
    if (row != nullptr) {
        using Result = TransferOutcome::Result;
        const bool sending = row->way == TransferRow::Way::Sending;
        if (outcome.result == Result::Failed) {
            fail(*row, outcome.error);
        } else if (outcome.result == Result::Cancelled) {
            row->state = sending ? TransferRow::State::Cancelled : TransferRow::State::Offered;
            row->progress = {};
            emit changed(id);
        } else if (sending) {
            offer(*row, outcome.offer);
        } else {
            row->state = TransferRow::State::Done;
            row->destination = outcome.savedPath;
            emit changed(id);
        }
    }
    startWaiting();
}

// The file is whole on the share: the record follows. A peer gone meanwhile gets nothing, and
// nothing is left waiting for it.
void FileTransfers::offer(TransferRow& row, const FileOffer& offer)
{
    row.offer = offer;
    const int id = row.id;
    sendLine_(row.peer, formatOffer(offer), [this, id](SendOutcome outcome) {
        TransferRow* r = find(id);
        if (r == nullptr)
            return;
        if (outcome == SendOutcome::Sent) {
            r->state = TransferRow::State::Done;
            emit changed(id);
            return;
        }
        removeHandOver(r->offer.handOver);
        // The outbox has already said why: the peer is offline, or the share failed.
        r->state = TransferRow::State::Failed;
        r->error = QStringLiteral("The file was not offered.");
        emit changed(id);
    });
}

void FileTransfers::fail(TransferRow& row, const QString& message)
{
    row.state = TransferRow::State::Failed;
    row.error = message;
    emit changed(row.id);
    emit failed(message);
}

void FileTransfers::removeHandOver(const QString& name)
{
    share_.runInBackground(
        this, [folder = dataFolder_, name] { handOver::remove(folder, name); }, [] {}, [](std::exception_ptr) {});
}

}  // namespace xuma
