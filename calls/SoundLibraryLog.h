#pragma once

// The call's sound device speaks through ALSA, which reports on standard error (an underrun while
// a call plays, a card it cannot find). Its lines go to the debug log instead, as
// "[RtcService] ALSA lib <file>:<line>:(<function>) <text>".
namespace soundlog {

// ALSA's error handler: the message as ALSA would print it, logged. Any thread.
void alsaMessage(const char *file, int line, const char *function, int err, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));
// Makes alsaMessage ALSA's handler when the library is in the process (the engine's sound device
// brought it in); false when it is not. The program does not load ALSA for it.
bool routeAlsaMessages();

} // namespace soundlog
