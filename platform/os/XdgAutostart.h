#pragma once

#include <QString>

// Start at login on a freedesktop desktop: an autostart entry in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when the variable is unset or not absolute).
// The entry exists or it does not; its content is never read back.
namespace osautostart {

// The entry file for an application name: <autostart folder>/<name>.desktop.
QString entryPath(const QString &appName);
bool exists(const QString &appName);
// The entry's Exec= value: the program path quoted as the desktop entry format asks, so blanks,
// quotes, "$", "`", "%" and backslashes in it stay part of the path.
QString execLine(const QString &programPath);
// Writes the entry that starts the program at login. False with a readable reason when the
// folder or the file cannot be written, or the path holds a line break.
bool enable(const QString &appName, const QString &programPath, QString *error);
// False with a reason when an existing entry cannot be removed; a missing one is fine.
bool disable(const QString &appName, QString *error);

} // namespace osautostart
