#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>

namespace testsupport {

// A helper program beside the test, talked to in lines: commands on its standard input, what it
// prints collected in order. Its input closes when the object goes, which ends a helper that
// reads until the end of its input; one that does not end in time is killed.
class LineProcess
{
public:
    LineProcess(const QString &program, const QStringList &arguments);
    ~LineProcess();
    LineProcess(const LineProcess &) = delete;
    LineProcess &operator=(const LineProcess &) = delete;

    void send(const QByteArray &command);
    void kill();
    QStringList lines() const { return m_lines; }
    // Index of the first line from `from` on that `match` accepts, waiting for it; -1 when none
    // came within the time.
    int waitForLine(const std::function<bool(const QString &)> &match, int from = 0);
    // The rest of the first line that begins with `prefix`, waiting for it; empty when none came
    // within the time.
    QString waitForValue(const QString &prefix);

private:
    QProcess m_process;
    QStringList m_lines;
};

// The rest of the first of `lines` that begins with `prefix`; empty when none does.
QString valueAfter(const QStringList &lines, const QString &prefix);

} // namespace testsupport
