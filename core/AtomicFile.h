#pragma once

#include <QByteArray>
#include <QString>

// Files the program owns are replaced whole: a crash or a full disk mid-write leaves the old file.
namespace atomicfile {

// Writes `bytes` as the new content of `path`, creating missing folders. False when nothing was
// replaced.
bool write(const QString &path, const QByteArray &bytes);

// Copies `source` over `target` through a temporary file beside the target, renamed into place
// once the copy is whole: a failed copy leaves an existing target as it was. Missing folders are
// not created. False when nothing was replaced.
bool copy(const QString &source, const QString &target);

// Renames a file that cannot be used to "<path>.unreadable-<time>" so a fresh file can take its
// place without losing it. Returns the new name, or an empty string when the rename failed.
QString keepAside(const QString &path);

} // namespace atomicfile
