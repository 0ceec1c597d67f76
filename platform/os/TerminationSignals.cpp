/*
 * Carries a signal into the Qt event loop through a socket pair: the signal handler writes one
 * byte at one end, and a notifier on the other end drains it and calls the caller's function. The
 * pair is process-wide and is made once, so a second call finds it set and returns false.
 */
#include "platform/os/TerminationSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace ossignals {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
// Index 0 is the end the signal handler writes to, index 1 the end the notifier reads; -1 means
// not set up.
int wakeFds[2] = {-1, -1};

// Async-signal-safe: one byte into the socket, errno left as it was.
void wake(int signo)
{
    const int savedErrno = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool onTerminationSignal(QObject *context, std::function<void()> handler)
{
    if (wakeFds[0] != -1)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return false;
    // A burst of signals must never block the handler.
    ::fcntl(wakeFds[0], F_SETFL, O_NONBLOCK);

    auto *notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler] {
        char bytes[16];
        [[maybe_unused]] const ssize_t got = ::read(wakeFds[1], bytes, sizeof bytes);
        handler();
    });

    // Installed last, so that a signal cannot reach wake() before its socket exists.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = wake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : kSignals)
        ::sigaction(signo, &action, nullptr);
    return true;
}

} // namespace ossignals
