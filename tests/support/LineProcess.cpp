/*
 * Runs a helper executable and keeps its output as a growing list of lines that tests search by
 * position or prefix. Lines are appended by the readyRead handler while events run, so the waiting
 * methods spin the event loop instead of blocking. An index found by one wait can be the start for
 * the next.
 */
#include "support/LineProcess.h"

#include "support/HangLimit.h"

#include <QCoreApplication>
#include <QTest>

namespace testsupport {

LineProcess::LineProcess(const QString &program, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        // An unfinished line stays in the process's buffer until its newline comes, so text split
        // over two reads is kept as one line.
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    });
    m_process.start(QCoreApplication::applicationDirPath() + '/' + program, arguments);
}

LineProcess::~LineProcess()
{
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(kTryLimitMs))
        m_process.kill();
    m_process.waitForFinished(kTryLimitMs);
}

void LineProcess::send(const QByteArray &command)
{
    m_process.write(command + '\n');
}

void LineProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(kTryLimitMs);
}

int LineProcess::waitForLine(const std::function<bool(const QString &)> &match, int from)
{
    int found = -1;
    (void)QTest::qWaitFor(
        [&] {
            // Each look rescans from `from`, so a line collected before the call matches without
            // waiting.
            for (int i = from; i < m_lines.size() && found < 0; ++i) {
                if (match(m_lines.at(i)))
                    found = i;
            }
            return found >= 0;
        },
        kTryLimitMs);
    return found;
}

QString LineProcess::waitForValue(const QString &prefix)
{
    const int line = waitForLine([&](const QString &l) { return l.startsWith(prefix); });
    return line < 0 ? QString() : m_lines.at(line).mid(prefix.size());
}

QString valueAfter(const QStringList &lines, const QString &prefix)
{
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return QString();
}

} // namespace testsupport
