/*
 * Manages a program's login entry as a single .desktop file whose presence is the whole state. The
 * path is worked out anew from the environment on each call, so enable, exists and disable agree
 * as long as XDG_CONFIG_HOME and the name stay the same. Enabling replaces an entry that is
 * already there.
 */
#include "platform/os/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace osautostart {

namespace {

QString autostartDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

// Inside a quoted Exec argument these four take a backslash.
QString quotedArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString entryPath(const QString &appName)
{
    return autostartDir() + QLatin1Char('/') + appName + QStringLiteral(".desktop");
}

bool exists(const QString &appName)
{
    return QFileInfo(entryPath(appName)).isFile();
}

QString execLine(const QString &programPath)
{
    // The value is a string of the entry format first, which escapes backslashes once more, and
    // "%" would start a field code.
    QString line = quotedArgument(programPath);
    // Must follow the quoting, so that its backslashes are doubled too: /a$b is first quoted as
    // "/a\$b" and ends up as "/a\\$b".
    line.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    line.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return line;
}

bool enable(const QString &appName, const QString &programPath, QString *error)
{
    // A line break would end the Exec line early and turn the rest of the path into a line of its
    // own in the entry.
    if (programPath.contains(QLatin1Char('\n')) || programPath.contains(QLatin1Char('\r'))) {
        if (error)
            *error = QStringLiteral("program path holds a line break");
        return false;
    }
    const QString dir = autostartDir();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    // Both values go in through one arg() call, so a "%2" inside the name is not taken for a
    // placeholder.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(appName, execLine(programPath));
    // QSaveFile puts the new content in place only on commit, so a failed write leaves an earlier
    // entry as it was.
    QSaveFile file(entryPath(appName));
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool disable(const QString &appName, QString *error)
{
    QFile file(entryPath(appName));
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace osautostart
