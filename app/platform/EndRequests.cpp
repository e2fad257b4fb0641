/*
 * On Unix, carries SIGTERM, SIGHUP and SIGINT from the signal handler into the Qt event loop,
 * where the callback may do ordinary work. The handler writes to one end of a socket pair, and a
 * notifier on the other end drains it and calls close_. Elsewhere the callback is merely stored.
 */
#include "EndRequests.h"

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace xuma {

#if defined(Q_OS_UNIX)

namespace {
// A signal handler may do next to nothing: it writes one byte, and the event loop does the rest.
int wakeFds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeFds[0], &byte, 1);
}
}  // namespace

EndRequests::EndRequests(std::function<void()> close) : close_(std::move(close))
{
    // Non-blocking ends keep the handler from stalling on a full buffer and let the drain loop
    // stop once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char drained[16];
        while (::read(wakeFds[1], drained, sizeof drained) > 0) {
        }
        close_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

EndRequests::~EndRequests()
{
    // The default actions come back first, so onSignal cannot write to a descriptor closed below.
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        std::signal(signal, SIG_DFL);
    for (int& fd : wakeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

#else

EndRequests::EndRequests(std::function<void()> close) : close_(std::move(close)) {}
EndRequests::~EndRequests() = default;

#endif

}  // namespace xuma
