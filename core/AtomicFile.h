#pragma once

#include "platform/os/LocalFile.h"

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

// Bounded reads of the program's own files and keeping a damaged one aside live with the OS
// services, so the IM layer reads its files the same way.
using localfile::keepAside;
using localfile::kMaxReadBytes;
using localfile::read;
using localfile::Read;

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
