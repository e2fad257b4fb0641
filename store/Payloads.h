#pragma once
// What a record's payload means. The texts are part of what instances exchange: they are compared
// byte for byte, case-sensitive, nothing trimmed.
#include "Limits.h"

#include <cstddef>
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

// What a payload is. A game record is one of the duel's (Acceptance, Position, Hit, Miss) or
// none the program knows (OtherGame); every other payload is a chat line, the refusal and the
// invitation too.
enum class PayloadKind : unsigned char {
    Chat,
    Refusal,
    Invitation,
    Acceptance,
    Position,
    Hit,
    Miss,
    OtherGame
};

PayloadKind kindOf(std::string_view payload);

}  // namespace xuma::store
