#pragma once
// A repeating timer whose period is an unsigned 32-bit count of milliseconds, up to some 49 days.
#include <QObject>
#include <QTimer>

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>

namespace xuma {

// A QTimer waits at most INT_MAX milliseconds (some 24 days) at once, so a longer period is
// waited out as several shorter waits towards one deadline; the tick comes only at the deadline.
class LongTimer : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit LongTimer(QObject* parent = nullptr);

    // A period different from the current one restarts the timer, so the next tick comes one
    // full period from now; 0 stops it. The current period again leaves the schedule alone.
    void setPeriod(std::uint32_t milliseconds);
    std::uint32_t period() const { return period_; }
    bool isActive() const { return wait_.isActive(); }
    // Time left until the next tick, by the timer's clock.
    std::chrono::milliseconds remaining() const;
    // The shorter wait now running, as long as QTimer allows.
    int currentWait() const { return wait_.interval(); }

    // One of the shorter waits is over: ticks when the deadline has come, else waits on.
    // Public, so that a test on its own clock wakes the timer without waiting.
    void wake();
    // Tests put their own clock in, so that weeks pass at once.
    void setClock(Clock clock) { clock_ = std::move(clock); }

    static constexpr int kLongestWait = INT_MAX;

signals:
    void timeout();

private:
    void waitTowardsDeadline();

    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    QTimer wait_;
    std::uint32_t period_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace xuma
