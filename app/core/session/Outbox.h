#pragma once
// Every record this copy sends goes out here, chat lines and the duel's records alike: under the
// own name, to the slot the user directory gives the peer when the record is written, with one
// outcome told once.
#include "Session.h"

#include <QObject>

#include <functional>
#include <string>

namespace xuma {

enum class SendOutcome {
    Sent,     // in the peer's inbox
    Offline,  // nothing written: not signed in, or the peer is not listed (now or by the write)
    Failed,   // the write failed and was reported
};

class Outbox : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(SendOutcome)>;
    // Whether a peer found offline is worth a warning: a user leaving a duel is not sending.
    enum class Offline {
        Warn,
        Quiet
    };

    explicit Outbox(Session& session, QObject* parent = nullptr);

    // Queues the record with the share; `done` is told the outcome once, at once when nothing is
    // to be written. Without a slot of its own this copy has no name to send under: that is
    // Offline, without a warning. The history keeps the record as a sent line only when the own
    // conversation shows it as one (ownLine).
    void send(const std::string& peer, const std::string& payload, Done done = {},
              Session::OwnLine ownLine = Session::OwnLine::Shown, Offline offline = Offline::Warn);

signals:
    // A record found its peer not listed: the main window warns the user.
    void peerOffline();

private:
    Session& session_;
};

}  // namespace xuma
