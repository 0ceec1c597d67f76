#pragma once

#include <QString>
#include <QStringList>

// Everything the program keeps (logs, settings, the message store with its WAL files, caches) is
// for the user alone: folders 0700, files 0600.
namespace privatefiles {

constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;

// From now on every file and folder the process creates gets the modes above, whoever creates
// it (Qt, SQLite, the IM layer). Call first thing at start.
void restrictNewFiles();

// A file the person saves where they chose is theirs to share as they usually would: it gets the
// modes the process's first umask gave (before restrictNewFiles). Nothing to do, and false, when
// new files were never restricted.
bool giveUsualMode(const QString &path);

// Brings trees that an earlier version made readable by others to the modes above. A root that
// already has kFolderMode is taken as done, so a start costs one stat per root. Symbolic links
// are left alone; a missing root is skipped.
void tighten(const QStringList &roots);

} // namespace privatefiles
