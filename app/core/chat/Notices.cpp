#include "Notices.h"

#include "FileText.h"
#include "store/Names.h"

#include <algorithm>
#include <utility>

namespace xuma {

namespace {
QString cut(const QString& text)
{
    if (text.size() <= limits::kNoticeTextLength)
        return text;
    // Never half a surrogate pair.
    qsizetype end = limits::kNoticeTextLength;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

QString bodyOf(const ReceivedLine& arrival, bool showText)
{
    if (arrival.reading == Reading::Invitation)
        return QStringLiteral("invited you to play game.");
    return showText ? cut(arrival.payload) : QStringLiteral("wrote to you.");
}
}  // namespace

NoticeQueue::NoticeQueue(QObject* parent) : QObject(parent)
{
    spacing.setSingleShot(true);
    spacing.setInterval(timeBounds::kNoticeSpacing);
    connect(&spacing, &QTimer::timeout, this, &NoticeQueue::spacingTick);
}

void NoticeQueue::add(const std::vector<ReceivedLine>& slice, bool showText)
{
    for (const ReceivedLine& arrival : slice) {
        if (!arrival.shown())
            continue;
        waiting_[store::nameKey(arrival.record.sender)] = {
            lines_++, {arrival.record.sender, shownName(arrival.record.sender), bodyOf(arrival, showText)}};
    }
    if (!spacing.isActive())
        sendWaiting();
}

void NoticeQueue::spacingTick()
{
    spacing.stop();
    sendWaiting();
}

void NoticeQueue::sendWaiting()
{
    if (waiting_.empty())
        return;
    std::vector<Waiting> inOrder;
    inOrder.reserve(waiting_.size());
    for (auto& [key, w] : std::exchange(waiting_, {}))
        inOrder.push_back(std::move(w));
    std::sort(inOrder.begin(), inOrder.end(), [](const Waiting& a, const Waiting& b) { return a.order < b.order; });
    for (const Waiting& w : inOrder)
        emit due(w.notice);
    spacing.start();
}

}  // namespace xuma
