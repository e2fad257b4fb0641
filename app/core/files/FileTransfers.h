#pragma once
// The files this copy sends and is offered, one row each, as the transfers list shows them. A file
// to send is copied into the hand-over folder (FileTransfer, a thread of its own) and only then
// offered to the peer, through the outbox as any line; an offer that arrives waits for Save or
// Decline. Only a few copies run at once: a share serves every workstation, and one copy at full
// speed gains nothing from three more beside it. The others wait their turn.
#include "FileOffer.h"
#include "FileTransfer.h"
#include "Outbox.h"
#include "ShareThread.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace xuma {

struct TransferRow {
    enum class Way {
        Sending,
        Receiving
    };
    enum class State {
        Waiting,  // its copy waits for one of the others to end
        Copying,
        Offered,  // receiving: waits for Save or Decline
        Done,     // sent and offered, or saved
        Declined,
        Cancelled,
        Failed,  // error says why
    };

    int id = 0;
    Way way = Way::Sending;
    std::string peer;  // as the files hold it
    FileOffer offer;   // sending: the name and size of the local file until its copy is whole
    State state = State::Waiting;
    TransferProgress progress;
    QString source;       // sending: the local file
    QString destination;  // receiving: where it is saved
    QString error;

    bool active() const { return state == State::Waiting || state == State::Copying; }
};

class FileTransfers : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostAtOnce = 3;

    // How an offer goes out: as a chat line of the own conversation with the peer.
    using SendLine = std::function<void(const std::string& peer, const std::string& payload, Outbox::Done done)>;

    // The hand-over folder is in the data folder; removals there go to the share runner's
    // background lane, the copies to threads of their own, the offers out as lines.
    FileTransfers(QString dataFolder, ShareRunner& share, SendLine sendLine, QObject* parent = nullptr);
    ~FileTransfers() override;

    // Asked at each send: the user may change it in Settings at any time.
    void setSizeLimit(std::function<std::uint64_t()> limit) { sizeLimit_ = std::move(limit); }
    // Tests make the pieces small or a share fail.
    void setOptions(TransferOptions options) { options_ = std::move(options); }

    // Copies the local file into the hand-over folder, then offers it to the peer; the row's id.
    int send(const std::string& peer, const QString& source);
    // An offer from the peer: a row waiting for Save or Decline. The same offer twice (one record
    // read again) is one row; its id either way.
    int offered(const std::string& peer, const FileOffer& offer);
    // The offered file to the local path, checked as it is copied; then gone from the share.
    void save(int id, const QString& destination);
    // The offered file is removed from the share, unsaved.
    void decline(int id);
    // A send's copy ends and leaves nothing behind; a save's ends and the offer waits again.
    void cancel(int id);

    const std::vector<TransferRow>& rows() const { return rows_; }
    const TransferRow* row(int id) const;

signals:
    void added(int id);
    void changed(int id);
    // A transfer was refused or failed: the text tells the user why.
    void failed(const QString& message);

private:
    TransferRow* find(int id);
    int add(TransferRow row);
    void begin(TransferRow& row);
    void startWaiting();
    int copying() const;
    void copied(int id, const TransferOutcome& outcome);
    void offer(TransferRow& row, const FileOffer& offer);
    void fail(TransferRow& row, const QString& message);
    void removeHandOver(const QString& name);

    QString dataFolder_;
    ShareRunner& share_;
    SendLine sendLine_;
    std::function<std::uint64_t()> sizeLimit_ = [] { return kDefaultFileSizeLimit; };
    TransferOptions options_;
    std::vector<TransferRow> rows_;
    std::map<int, FileTransfer*> running_;
    int nextId_ = 1;
};

}  // namespace xuma
