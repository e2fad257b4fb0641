#pragma once
// Every event handler and timer tick runs through one of these: a store error, or any other
// exception, ends the handler at that point and is reported, and no exception crosses a Qt slot.
#include "TimeBounds.h"

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace xuma {

class Dialogs;

// Where the error boxes go: over the window `parent` gives at the moment of the error (none
// centres them on the screen), titled with the application title of that moment. Both are asked
// late, since the core objects that report exist before the main window does.
struct ErrorSink {
    Dialogs* dialogs;
    std::function<QWidget*()> parent;
    std::function<QString()> title;
    QWidget* window() const { return parent ? parent() : nullptr; }
};

// For what the user starts: returns false when the action failed and was reported.
bool runReported(const ErrorSink& sink, const std::function<void()>& action);

// A failure that comes back from the share, stored: reported as if it had been thrown here.
void reportFailure(const ErrorSink& sink, std::exception_ptr error);

// The default failure handler of a share job started from a window: its error shown in a box.
std::function<void(std::exception_ptr)> failureReporter(ErrorSink sink);

// For one timer. A tick that finds its file held by another instance is skipped quietly, until
// the file has stayed busy for the grace period; other failures are reported at once. While
// this timer's error box is open, later failing ticks add no second box.
class TickReporter {
public:
    using Clock = std::chrono::steady_clock;

    explicit TickReporter(std::chrono::milliseconds busyGrace = timeBounds::kBusyGrace,
                          std::function<Clock::time_point()> now = Clock::now);

    bool run(const ErrorSink& sink, const std::function<void()>& tick);
    // A tick's job that failed on the share: reported as its tick's failure.
    bool fail(const ErrorSink& sink, std::exception_ptr error);

private:
    // Shows the box unless this timer's box is already open; false, as for every failed tick.
    bool reportOnce(const std::function<void()>& show);

    std::chrono::milliseconds busyGrace_;
    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> busySince_;
    bool boxOpen_ = false;
};

}  // namespace xuma
