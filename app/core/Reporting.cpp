/*
 * Runs actions and turns what they throw into an error box and a false result. Stored exceptions
 * are rethrown inside such an action, so the same catch clauses sort them. TickReporter also
 * remembers between ticks since when the file has been busy and whether its box is open.
 */
#include "Reporting.h"

#include "Dialogs.h"
#include "FileText.h"
#include "store/StoreError.h"

#include <new>

namespace xuma {

static void report(const ErrorSink& sink, const store::StoreError& e)
{
    sink.dialogs->reportError(sink.window(), fromPathBytes(e.what()), sink.title());
}

// Anything else that escapes a handler is a fault of the program, not of the files; it still
// ends only that handler, never the program, and the user is told.
static void reportUnexpected(const ErrorSink& sink)
{
    QString text;
    try {
        // Rethrows the exception being handled to sort it by type, so this must be called from
        // within a catch block: without a current exception, a bare throw terminates the program.
        throw;
    } catch (const std::bad_alloc&) {
        text = QStringLiteral("Not enough memory");
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = QStringLiteral("Unexpected error");
    }
    sink.dialogs->reportError(sink.window(), text, sink.title());
}

bool runReported(const ErrorSink& sink, const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const store::StoreError& e) {
        report(sink, e);
    } catch (...) {
        reportUnexpected(sink);
    }
    return false;
}

TickReporter::TickReporter(std::chrono::milliseconds busyGrace, std::function<Clock::time_point()> now)
    : busyGrace_(busyGrace), now_(std::move(now))
{}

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
            // With a grace of 5000 ms, busy ticks at 0 and 4000 ms return quietly; one at 5000 ms
            // is reported.
            if (now_() - *busySince_ < busyGrace_)
                return false;
        }
        // A file that stays busy after the report gets a whole new grace period.
        busySince_.reset();
        return reportOnce([&] { report(sink, e); });
    } catch (...) {
        busySince_.reset();
        return reportOnce([&] { reportUnexpected(sink); });
    }
}

bool TickReporter::fail(const ErrorSink& sink, std::exception_ptr error)
{
    // Going through run lets a stored busy error count towards the same grace period.
    return run(sink, [&] { std::rethrow_exception(error); });
}

bool TickReporter::reportOnce(const std::function<void()>& show)
{
    if (boxOpen_)
        return false;
    // Set before show, so that a tick failing while show has not yet returned finds it.
    boxOpen_ = true;
    show();
    boxOpen_ = false;
    return false;
}

void reportFailure(const ErrorSink& sink, std::exception_ptr error)
{
    runReported(sink, [&] { std::rethrow_exception(error); });
}

std::function<void(std::exception_ptr)> failureReporter(ErrorSink sink)
{
    return [sink = std::move(sink)](std::exception_ptr error) { reportFailure(sink, error); };
}

}  // namespace xuma
