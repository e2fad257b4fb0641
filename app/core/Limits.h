#pragma once
// How much the program takes on, all in one place: every size limit that a user, a peer or a
// damaged file can meet. A broken or hostile writer of the share can put anything in a file; each
// limit keeps the window quick and the memory bounded under such a flood, far above what an
// office needs. The limits of the file protocol itself (the largest file read, the longest
// payload, the liveness tries of a refresh) are the store's, in store/Limits.h, included here.
// How long the program waits is in TimeBounds.h.
#include "store/Limits.h"

#include <cstddef>

namespace xuma::limits {

// The longest part of a name that a list shows. No name comes near it; a longer one (a damaged
// or hostile file, megabytes on one line) would make every layout and paint of the list take
// seconds.
inline constexpr std::size_t kShownNameLength = 100;

// The online list shows at most this many lines of the user directory. An office lists tens or
// hundreds of names; a directory of many thousand lines has been damaged.
inline constexpr std::size_t kOnlineListLines = 10000;

// A transcript keeps its newest entries within this many bytes; the oldest go first, and the
// transcript then begins with store::kCutMark. A whole day of brisk chat is far less.
inline constexpr std::size_t kTranscriptBytes = 1u << 20;

// Lines from new senders open conversations only while fewer than this many are open. No office
// comes near it; a flood of made-up names would otherwise grow the list and the memory without
// end. Lines of open conversations, and conversations the user opens, are never refused.
inline constexpr std::size_t kMostOpenedByLines = 10000;

// A drain reaches the window in slices of this many records, or fewer whose names and payloads
// reach kSliceBytes; the window's work on one stays far below what a user would notice.
inline constexpr std::size_t kSliceRecords = 128;
inline constexpr std::size_t kSliceBytes = 64 * 1024;

// The conversation view holds a line longer than this as several paragraphs, of which only
// those on screen are laid out: the text widget lays out a paragraph whole whenever it shows any
// of it, and takes seconds for a long one.
inline constexpr int kParagraphChars = 2 * 1024;
// The conversation view keeps at most this many characters: its oldest paragraphs go first.
inline constexpr int kViewChars = 1 << 20;

// A notification shows at most this many characters of a line, then "…".
inline constexpr int kNoticeTextLength = 200;

// How many lines of the history the opening of a conversation shows, and each step up.
inline constexpr int kEarlierStep = 100;
// A search of the history shows its newest this many matches, each with the beginning of its
// line only, so that the list stays quick to lay out.
inline constexpr int kMostSearchResults = 200;
inline constexpr int kSearchResultChars = 300;

}  // namespace xuma::limits
