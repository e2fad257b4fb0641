/*
 * Hands a record to the session with callbacks that turn each way it can end into one outcome for
 * the caller.
 */
#include "Outbox.h"

#include <memory>

namespace xuma {

Outbox::Outbox(Session& session, QObject* parent) : QObject(parent), session_(session) {}

void Outbox::send(const std::string& peer, const std::string& payload, Done done, Session::OwnLine ownLine,
                  Offline offline)
{
    // Shared by the callbacks below; an empty `done` becomes a no-op, so none of them has to test
    // it.
    auto tell = std::make_shared<Done>(done ? std::move(done) : Done([](SendOutcome) {}));
    if (!session_.signedIn()) {
        (*tell)(SendOutcome::Offline);
        return;
    }
    auto gone = [this, tell, offline] {
        if (offline == Offline::Warn)
            emit peerOffline();
        (*tell)(SendOutcome::Offline);
    };
    // False means the peer is not in the online list and nothing was queued, so no callback will
    // come.
    if (!session_.send(
            peer, payload, [tell] { (*tell)(SendOutcome::Sent); }, [tell] { (*tell)(SendOutcome::Failed); }, gone,
            ownLine))
        gone();
}

}  // namespace xuma
