#pragma once
// Counts the emissions of one signal. QSignalSpy lives in QtTest; the tests of app/core need
// nothing but QtCore, as app/core itself, and count with this.
#include <QObject>
#include <QtCore/qtestsupport_core.h>

#include <atomic>

namespace xuma::testing {

class SignalCounter {
public:
    template <class Sender, class Signal>
    SignalCounter(const Sender* sender, Signal signal)
        : connection_(QObject::connect(sender, signal, [this] { ++count_; }))
    {}
    ~SignalCounter() { QObject::disconnect(connection_); }
    SignalCounter(const SignalCounter&) = delete;
    SignalCounter& operator=(const SignalCounter&) = delete;

    int count() const { return count_; }

    // Runs the event loop until the signal has come `times` times in all, or `limitMs` passed.
    bool waitFor(int times, int limitMs) const
    {
        return QTest::qWaitFor([this, times] { return count_ >= times; }, limitMs);
    }

private:
    std::atomic<int> count_{0};
    QMetaObject::Connection connection_;
};

}  // namespace xuma::testing
