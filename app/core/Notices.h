#pragma once
// What the desktop notifications say about the records a drain brought: who wrote and what,
// or only who wrote, for people who share their screen.
#include "Arrivals.h"

#include <QString>

#include <string>
#include <vector>

namespace xuma {

struct Notice {
    std::string peer;  // the sender as the files hold it: a click opens this conversation
    QString title;     // the sender, as the lists show the name
    QString body;
};

// A notification shows at most this many characters of a line, then "…".
inline constexpr int kNoticeTextLength = 200;

// One notice per sender, for that sender's last chat line of the slice, in the order of those
// lines: a flood raises one notice per sender, not one per line. Game records raise none; an
// invitation says so whatever the line's text.
std::vector<Notice> noticesFor(const std::vector<Arrival>& slice, bool showText);

} // namespace xuma
