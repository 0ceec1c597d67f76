#pragma once

#include <functional>

class QObject;

// SIGTERM and SIGINT as an event on the GUI thread, so the program can end through its normal
// quit path (shutdown steps, the debug log's last write) instead of dying where it stands.
namespace ossignals {

// From now on both signals run `handler` on `context`'s thread; the signal handler itself only
// writes a byte into a socket. Call once; false when the socket cannot be made (the signals then
// keep their default action).
bool onTerminationSignal(QObject *context, std::function<void()> handler);

} // namespace ossignals
