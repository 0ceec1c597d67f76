/*
 * Sends ALSA's error messages to the debug log. routeAlsaMessages() looks for the library in the
 * process and registers alsaMessage(), which ALSA then calls with a printf-style message. Outside
 * Linux nothing is registered and the result is false.
 */
#include "calls/SoundLibraryLog.h"

#include <QDebug>
#include <QString>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#endif

namespace soundlog {

namespace {

// Longer messages are cut: ALSA's are a line.
constexpr int kMessageBytes = 512;

using AlsaHandler = void (*)(const char *, int, const char *, int, const char *, ...);
using SetAlsaHandler = int (*)(AlsaHandler);

} // namespace

void alsaMessage(const char *file, int line, const char *function, int err, const char *fmt, ...)
{
    char text[kMessageBytes];
    va_list args;
    va_start(args, fmt);
    const int written = std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
    va_end(args);
    // vsnprintf returns the full length even when it cuts: for 600 bytes it gives 600, and 511 are
    // read. A negative result means failure and reads none.
    QString message = QStringLiteral("ALSA lib %1:%2:(%3) ")
                          .arg(QString::fromUtf8(file ? file : ""))
                          .arg(line)
                          .arg(QString::fromUtf8(function ? function : "")) +
                      QString::fromUtf8(text, written < 0 ? 0 : qMin(written, kMessageBytes - 1));
    // ALSA's system errors come as errno values, its own as their negatives.
    if (err != 0)
        message += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(std::abs(err)));
    qDebug().noquote() << "[RtcService]" << message;
}

bool routeAlsaMessages()
{
#ifdef Q_OS_LINUX
    // RTLD_NOLOAD yields a handle only if the library is already loaded. That handle holds a
    // reference, which dlclose() gives back.
    void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa)
        return false;
    const auto set = reinterpret_cast<SetAlsaHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    const bool routed = set && set(&alsaMessage) == 0;
    dlclose(alsa);
    return routed;
#else
    return false;
#endif
}

} // namespace soundlog
