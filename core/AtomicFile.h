#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>

// Files the program owns are replaced whole: a crash or a full disk mid-write leaves the old file.
namespace atomicfile {

// Writes `bytes` as the new content of `path`, creating missing folders. False when nothing was
// replaced.
bool write(const QString &path, const QByteArray &bytes);

// Copies `source` over `target` through a temporary file beside the target, renamed into place
// once the copy is whole: a failed copy leaves an existing target as it was. Missing folders are
// not created. False when nothing was replaced.
bool copy(const QString &source, const QString &target);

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

struct JsonRead
{
    QJsonDocument document; // null when the file is missing or unusable
    bool damaged = false;   // a file was there that could not be used
    QString keptAs;         // where it was kept aside; empty when the rename failed
};

// A JSON file the program keeps, read by read(): one that is there but cannot be read, is not
// JSON or whose top level is not `expected` (an array or an object) is kept aside.
JsonRead readJson(const QString &path, QJsonValue::Type expected);

// What the user is told once a file was kept aside: "日记文件无法读取，已另存为 <path>" for
// `file` "日记文件".
QString keptAsideText(const QString &file, const QString &keptAs);

} // namespace atomicfile
