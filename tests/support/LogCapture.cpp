/*
 * Swaps in a Qt message handler that copies messages into lists until the capture ends, then puts
 * the earlier handler back. The state is at file level because Qt takes a plain function pointer,
 * and one mutex guards it all.
 */
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QtGlobal>

namespace testsupport {

namespace {

QMutex captureMutex;
QStringList capturedLines;
QStringList offThreadLines;
bool passOnLines = true;
bool capturing = false;
QtMessageHandler previousHandler = nullptr;

void keepLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler next = nullptr;
    {
        const QMutexLocker lock(&captureMutex);
        if (capturing) {
            capturedLines.append(message);
            const QCoreApplication *app = QCoreApplication::instance();
            // Without an application object there is no thread to compare with, so the line goes
            // only into the general list.
            if (app && QThread::currentThread() != app->thread())
                offThreadLines.append(message);
        }
        if (passOnLines)
            next = previousHandler;
    }
    // Called after the lock is released, so a slow handler does not hold up other logging threads.
    if (next)
        next(type, context, message);
}

} // namespace

LogCapture::LogCapture(bool passOn)
{
    const QMutexLocker lock(&captureMutex);
    Q_ASSERT(!capturing);
    capturedLines.clear();
    offThreadLines.clear();
    passOnLines = passOn;
    capturing = true;
    // Installed under the lock, so a message from another thread waits in keepLine until
    // previousHandler is set.
    previousHandler = qInstallMessageHandler(keepLine);
}

LogCapture::~LogCapture()
{
    const QMutexLocker lock(&captureMutex);
    qInstallMessageHandler(previousHandler);
    capturing = false;
    capturedLines.clear();
    offThreadLines.clear();
}

QStringList LogCapture::lines() const
{
    const QMutexLocker lock(&captureMutex);
    return capturedLines;
}

QStringList LogCapture::offGuiThread() const
{
    const QMutexLocker lock(&captureMutex);
    return offThreadLines;
}

void LogCapture::clear()
{
    const QMutexLocker lock(&captureMutex);
    capturedLines.clear();
    offThreadLines.clear();
}

} // namespace testsupport
