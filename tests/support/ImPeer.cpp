#include "support/ImPeer.h"

#include "support/HangLimit.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace testsupport {

namespace {

// The processor time the process has taken, in clock ticks; -1 when it cannot be read.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the program's name, which is in parentheses and may hold spaces: utime
    // and stime are the 12th and 13th of them.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

} // namespace

ImPeer::ImPeer()
{
    m_process.setProgram(QCoreApplication::applicationDirPath() + "/nuvarin-impeer");
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
}

ImPeer::~ImPeer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    command({{"cmd", "quit"}});
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

int ImPeer::signIn(const QString &url, const QString &account, const QString &token,
                   const QString &dataDir)
{
    if (m_process.state() == QProcess::NotRunning) {
        m_process.start();
        if (!m_process.waitForStarted(kTryLimitMs) || !waitForReady())
            return -1;
    }
    command(
        {{"cmd", "login"}, {"url", url}, {"account", account}, {"token", token}, {"dir", dataDir}});
    const QJsonObject answer = waitFor("login");
    return answer.isEmpty() ? -1 : answer.value("code").toInt();
}

bool ImPeer::waitForReady()
{
    // The peer's start under the sanitizer, on a loaded machine, loads and readies libraries for
    // long: the hang limit runs anew while the process keeps taking processor time, and ends the
    // wait once it took none for that long.
    qint64 ticks = cpuTicks(m_process.processId());
    while (waitFor("ready").isEmpty()) {
        const qint64 now = cpuTicks(m_process.processId());
        if (m_process.state() != QProcess::Running || now <= ticks)
            return false;
        ticks = now;
    }
    return true;
}

void ImPeer::command(const QJsonObject &command)
{
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    m_process.waitForBytesWritten(kTryLimitMs);
}

QJsonObject ImPeer::run(const QJsonObject &command, int timeoutMs)
{
    const int before = events("done").size();
    this->command(command);
    QJsonObject answer;
    (void)QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> answers = events("done");
            if (answers.size() <= before)
                return false;
            answer = answers.at(before);
            return true;
        },
        timeoutMs);
    return answer;
}

void ImPeer::read()
{
    m_partial += m_process.readAllStandardOutput();
    for (int end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n')) {
        const QJsonDocument line = QJsonDocument::fromJson(m_partial.left(end));
        m_partial.remove(0, end + 1);
        if (line.isObject())
            m_events.append(line.object());
    }
}

QList<QJsonObject> ImPeer::events()
{
    read();
    return m_events;
}

QList<QJsonObject> ImPeer::events(const QString &kind)
{
    QList<QJsonObject> out;
    for (const QJsonObject &event : events()) {
        if (event.value("ev").toString() == kind)
            out.append(event);
    }
    return out;
}

QStringList ImPeer::bodies()
{
    QStringList out;
    for (const QJsonObject &event : events("msg"))
        out.append(event.value("body").toString());
    return out;
}

QJsonObject ImPeer::waitFor(const QString &kind,
                            const std::function<bool(const QJsonObject &)> &match, int timeoutMs)
{
    QJsonObject found;
    (void)QTest::qWaitFor(
        [&] {
            for (const QJsonObject &event : events(kind)) {
                if (!match || match(event)) {
                    found = event;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

} // namespace testsupport
