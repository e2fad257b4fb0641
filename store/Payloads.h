#pragma once
// What a record's payload means, and the order in which a received record is handed on. The
// texts are part of what instances exchange: they are compared byte for byte, case-sensitive,
// nothing trimmed.
#include "Inbox.h"
#include "Limits.h"

#include <string>
#include <string_view>

namespace xuma::store {

inline constexpr std::string_view kInvitation =
    "Hi! I want to play game with u. so, please turn your game invitation on.";
inline constexpr std::string_view kRefusal = "I can not play with you";
inline constexpr std::string_view kAcceptance = "=y accept";
inline constexpr std::string_view kShotHit = "=dor!";
inline constexpr std::string_view kShotMiss = "=miss!";

// What stands where text was left out: "[…]" in Windows-1252.
inline constexpr std::string_view kCutMark = "[\x85]";

// A payload longer than kLongestPayload becomes its first kLongestPayload bytes and kCutMark.
void cutOverlongPayload(std::string& payload);

// A game record's payload begins with "="; every other payload, the empty one too, is a chat
// line that a conversation shows.
bool isGamePayload(std::string_view payload);

// The receiving side of one record: what the main window and the duel do with it.
class RecordReceiver {
public:
    virtual ~RecordReceiver() = default;

    // The sender is the one a duel is carried on with (never an empty sender).
    virtual bool isGamePeer(const std::string& sender) const = 0;
    // The game switch is on: invitations are let through.
    virtual bool acceptsInvitations() const = 0;

    virtual void onRefusalReceived() = 0;
    // May replace the payload; the later tests of the same record read the replacement.
    virtual void onInvitationReceived(const std::string& sender, std::string& payload) = 0;
    virtual void onAcceptanceReceived() = 0;
    virtual void onOpponentPositionReceived(char window) = 0;
    virtual void onShotResultReceived(bool hit) = 0;
    virtual void onChatLine(const std::string& sender, const std::string& payload) = 0;
};

// Hands one record on, with every test in its fixed order; the tests are not exclusive. A game
// record from anyone but the game peer is consumed without effect.
void dispatchRecord(MailRecord record, RecordReceiver& receiver);

} // namespace xuma::store
