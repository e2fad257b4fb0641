#pragma once
// What the desktop notifications say about the records that arrive: who wrote and what, or only
// who wrote, for people who share their screen; and how often the desktop is told.
#include "Arrivals.h"
#include "Limits.h"
#include "TimeBounds.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace xuma {

struct Notice {
    std::string peer;  // the sender as the files hold it: a click opens this conversation
    QString title;     // the sender, as the lists show the name
    QString body;
};

// The notices of arriving lines on their way to the desktop. One notice per sender, for his
// newest line a conversation shows (ReceivedLine::shown), in the order of those lines; game records and
// dropped lines raise none, an invitation that raised the banner says so. The first notice goes at once; what comes within timeBounds::kNoticeSpacing of
// the last ones waits for the spacing's tick, a sender's newer line taking the place of his
// notice still waiting: a flood raises one notice per sender every so often, not one per line.
class NoticeQueue : public QObject {
    Q_OBJECT
public:
    explicit NoticeQueue(QObject* parent = nullptr);

    void add(const std::vector<ReceivedLine>& slice, bool showText);

    // The spacing is over: what waited goes out, and the next spacing starts. Public, so that a
    // test ticks it without waiting.
    void spacingTick();
    QTimer spacing;

signals:
    void due(const Notice& notice);

private:
    void sendWaiting();

    struct Waiting {
        std::uint64_t order;  // of the sender's newest line
        Notice notice;
    };
    // By store::nameKey of the sender: a flood from many senders costs no search per line.
    std::unordered_map<std::string, Waiting> waiting_;
    std::uint64_t lines_ = 0;
};

}  // namespace xuma
