#pragma once
// A line to everyone: one ordinary chat record to every listed name but the own, its payload
// marked with a plain-text prefix. A copy that knows nothing of it shows the line with the prefix,
// which reads well as it is; a copy that knows it shows the line marked as sent to everyone.
//
// The appends go out in small steps on the share thread's background lane, one step queued only
// when the last one ended: whatever the user asks for meanwhile (a send, the sign-out) runs before
// the next step, and a sign-out never waits for the rest of the crowd. A step reads the directory
// once and writes its inboxes side by side, so it costs about what one send costs.
#include "ShareThread.h"

#include <QObject>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xuma {

inline constexpr std::string_view kEveryoneMark = "(to everyone) ";

// The payload of a line to everyone.
std::string markedForEveryone(std::string_view line);

// The line a payload to everyone carries; nothing for any other payload.
std::optional<std::string_view> everyoneLine(std::string_view payload);

// Who a line to everyone goes to: every listed name once, but the own and the blank lines.
std::vector<std::string> everyoneBut(const std::vector<std::string>& listed, const std::string& own);

class EveryoneSend : public QObject {
    Q_OBJECT
public:
    // Inboxes written in one step of the background lane: a user's send waits for one step at
    // most.
    static constexpr std::size_t kPerStep = 8;

    EveryoneSend(ShareRunner& runner, std::string folder, std::string ownName, std::vector<std::string> peers,
                 std::string payload, QObject* parent = nullptr);

    void start();
    // No step is queued after the one under way; finished still comes.
    void stop();

    std::size_t total() const { return peers_.size(); }

    // What one step came to; the busy are tried again at the end.
    struct Step {
        std::size_t delivered = 0;
        std::size_t offline = 0;
        std::vector<std::string> busy;
    };

signals:
    // Inboxes reached so far, of total().
    void progressed(std::size_t done, std::size_t total);
    // Every name tried: written to, no longer listed, or whose inbox stayed busy or failed.
    void finished(std::size_t delivered, std::size_t offline, std::size_t failed);

private:
    void next();
    void ended(const Step& step);

    ShareRunner& runner_;
    std::string folder_;
    std::string ownName_;
    std::vector<std::string> peers_;
    std::string payload_;
    std::size_t at_ = 0;
    std::vector<std::string> retry_;  // busy at the first try: tried again, more patiently, at the end
    bool retrying_ = false;
    bool stopped_ = false;
    std::size_t delivered_ = 0;
    std::size_t offline_ = 0;
    std::size_t failed_ = 0;
};

}  // namespace xuma
