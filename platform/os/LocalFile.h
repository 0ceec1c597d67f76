#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Reading a file of the program's own that something else may have replaced: only a regular file
// of a bounded size is read, and one that cannot be used is renamed aside, never lost.
namespace localfile {

// A file the program reads whole is never larger than this; a larger one counts as damaged.
constexpr qint64 kMaxReadBytes = 16 * 1024 * 1024;

enum class Read { Missing, Whole, Unusable };

// Reads the whole of `path` into `bytes`. Only a regular file of at most `maxBytes` is read: a
// FIFO, device or folder in its place is never opened (opening or reading one can block for
// good), and like a larger file or one that cannot be read it is Unusable.
Read read(const QString &path, QByteArray *bytes, qint64 maxBytes = kMaxReadBytes);

// Renames a file that cannot be used to "<path>.unreadable-<time>" so a fresh file can take its
// place without losing it. Returns the new name, or an empty string when the rename failed.
QString keepAside(const QString &path);

} // namespace localfile
