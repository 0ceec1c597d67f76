#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A copy of every picture the account sent or received, in its picture folder
// (paths::accountImageDir), so the transcript finds it after the chat is reopened or the program
// restarted. A copy is named by its message id and the type its bytes show ("<stem>.<suffix>"),
// never by a name that came with the message; the folder is 0700, the files 0600. An existing
// copy is never replaced.
namespace picturecopies {

// The file name of a message id without suffix: the id itself when it is 1-64 characters of
// [A-Za-z0-9_-], else "~" and the MD5 hex of its UTF-8 bytes.
QString fileStem(const QString &msgId);
// The suffixes a copy can have, in lookup order: "png", "jpg", "gif", "webp", "bmp".
const QStringList &suffixes();
// Where a copy of msgId can be in folder, in lookup order; empty without a folder or an id.
QStringList candidates(const QString &folder, const QString &msgId);
// The existing copy of msgId, or empty.
QString find(const QString &folder, const QString &msgId);

// Keeps a copy of the picture and returns its path (the existing copy's when there is one);
// empty when the bytes or the file hold no picture of a kept type, the source is not a regular
// file, or nothing could be written.
QString keepBytes(const QString &folder, const QString &msgId, const QByteArray &bytes);
QString keepFile(const QString &folder, const QString &msgId, const QString &source);
// The same on the global thread pool, off the calling thread.
void keepBytesLater(const QString &folder, const QString &msgId, const QByteArray &bytes);
void keepFileLater(const QString &folder, const QString &msgId, const QString &source);

} // namespace picturecopies
