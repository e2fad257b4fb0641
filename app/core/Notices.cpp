/*
 * Builds the notices for a slice in one pass that skips game payloads. Two parallel lists, the
 * notices and their senders' name keys, keep one entry per sender.
 */
#include "Notices.h"

#include "FileText.h"
#include "store/Names.h"
#include "store/Payloads.h"

#include <algorithm>

namespace xuma {

namespace {
QString cut(const QString& text)
{
    if (text.size() <= kNoticeTextLength)
        return text;
    // Never half a surrogate pair.
    qsizetype end = kNoticeTextLength;
    // With 200 units allowed, a high surrogate at index 199 would lose its partner at 200, so only
    // 199 units are kept.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString bodyOf(const Arrival& arrival, bool showText)
{
    if (arrival.record.payload == store::kInvitation)
        return QStringLiteral("invited you to play game.");
    return showText ? cut(arrival.payload) : QStringLiteral("wrote to you.");
}
} // namespace

std::vector<Notice> noticesFor(const std::vector<Arrival>& slice, bool showText)
{
    std::vector<Notice> notices;
    std::vector<std::string> keys;
    for (const Arrival& arrival : slice) {
        if (store::isGamePayload(arrival.record.payload))
            continue;
        const std::string key = store::nameKey(arrival.record.sender);
        // Both lists drop the same index and so stay aligned. Senders A, B, A leave B, A, the last
        // with its newer text.
        if (const auto earlier = std::find(keys.begin(), keys.end(), key); earlier != keys.end()) {
            notices.erase(notices.begin() + (earlier - keys.begin()));
            keys.erase(earlier);
        }
        keys.push_back(key);
        notices.push_back({arrival.record.sender, shownName(arrival.record.sender), bodyOf(arrival, showText)});
    }
    return notices;
}

} // namespace xuma
