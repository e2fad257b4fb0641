/*
 * Runs an action and turns a StoreError into an error box and a false result; other exceptions
 * pass through. TickReporter does this for repeated work, holding back busy errors for a grace
 * period.
 */
#include "Reporting.h"

#include "Dialogs.h"
#include "store/StoreError.h"

namespace xuma {

static void report(const ErrorSink& sink, const store::StoreError& e)
{
    // Paths may hold bytes of the local file system; show them as the files' own text would.
    sink.dialogs->reportError(sink.parent, QString::fromLocal8Bit(e.what()), sink.title());
}

bool runReported(const ErrorSink& sink, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const store::StoreError& e) {
        report(sink, e);
        return false;
    }
}

TickReporter::TickReporter(std::chrono::milliseconds busyGrace, std::function<Clock::time_point()> now)
    : busyGrace_(busyGrace), now_(std::move(now))
{
}

bool TickReporter::run(const ErrorSink& sink, const std::function<void()>& tick)
{
    try {
        tick();
        busySince_.reset();
        return true;
    } catch (const store::StoreError& e) {
        if (e.busy()) {
            if (!busySince_)
                busySince_ = now_();
            // With a grace of 5000 ms, busy ticks at 0 and 4999 ms stay silent and one at 5000 ms
            // is reported. The reset below then starts a new grace period.
            if (now_() - *busySince_ < busyGrace_)
                return false;
        }
        busySince_.reset();
        // A tick that fails while the box is still up adds no second one.
        if (boxOpen_)
            return false;
        boxOpen_ = true;
        report(sink, e);
        boxOpen_ = false;
        return false;
    }
}

} // namespace xuma
