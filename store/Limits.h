#pragma once
// The limits of the file protocol, each in this one place: how long a copy waits for a file that
// another copy holds, and the sizes it keeps to when it reads what other copies wrote. Every
// copy of every build meets them. The program's own time bounds and size limits are in
// app/core/TimeBounds.h and app/core/Limits.h, which build on these.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace xuma::store {

// A busy file (another copy holds its lock). What a user starts (send, sign-in, sign-out, reset)
// tries for about two seconds with jittered back-off, then fails with the busy error.
inline constexpr std::chrono::milliseconds kUserPatience{2000};
// Timer work and the work a change notice starts, on the share thread: a quarter second, then
// the busy error, and the next tick tries again. With a single try, busy senders kept the owner
// out nearly every time: its inbox grew from tick to tick, and every append, which reads the
// whole inbox, became slower still. A change notice, for its part, comes while its writer may
// still hold the file, and no second notice follows.
inline constexpr std::chrono::milliseconds kTickPatience{250};

// No shared file is read above this size (64 MB). A busy inbox drained every second holds a few
// kilobytes, a directory of a thousand names some ten: a file this large was not written by an
// instance, and reading it would only let one careless or hostile writer exhaust every reader's
// memory. It is refused with the Open error and left as it is.
inline constexpr std::uint64_t kMaxFileBytes = 64ull << 20;

// A copy's message field takes at most this many characters (a QLineEdit's own maximum), so no
// copy sends a longer payload; only a broken or hostile writer of the share does. Such a payload
// is shown cut, not dropped: the user sees that something came, and from whom.
inline constexpr std::size_t kLongestPayload = 32767;

// A refresh's turn tries at least this many liveness bytes, more only where the listed names
// could not all be tried within the bound otherwise: on a share every try is a round trip, and an
// idle copy's requests must grow slowly with the number of listed names.
inline constexpr std::size_t kLeastTurn = 8;
// At most this many names shown as ghosts are tried at every refresh.
inline constexpr std::size_t kGhostsPerRefresh = 8;

}  // namespace xuma::store
