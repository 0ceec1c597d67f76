#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// What a check script said of a tree: its exit code and what it wrote to stderr.
struct ScriptRun
{
    int exitCode = -1;
    QString errors;
};

// Runs `bash script root`. No limit of its own: on a loaded machine a check takes what it takes,
// and ctest's bound holds it.
inline ScriptRun runScript(const QString &script, const QString &root)
{
    QProcess process;
    process.start(QStringLiteral("bash"), {script, root});
    if (!process.waitForFinished(-1))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace testsupport
