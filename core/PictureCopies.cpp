/*
 * Stores pictures in one folder under names built from the message id and the type found in the
 * bytes, and finds them again by trying each kept suffix. keepBytes and keepFile take the same
 * path: turn away empty input, return an existing copy, detect the type, make the folder, write
 * through atomicfile, then set the mode. A failure before or during the write ends in an empty
 * path. The Later functions queue the same work on the global thread pool.
 */
#include "core/PictureCopies.h"

#include "core/AtomicFile.h"
#include "core/PrivateFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QThreadPool>

#include <sys/stat.h>

namespace picturecopies {
namespace {

void setMode(const QString &path, unsigned mode)
{
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// The kept suffix of what a reader sees, or empty when it is no picture of a kept type.
QString suffixOf(QIODevice *device)
{
    QString format = QString::fromLatin1(QImageReader::imageFormat(device)).toLower();
    // Qt reports JPEG as "jpeg", which suffixes() does not list, so without this mapping JPEG
    // pictures would be turned away below.
    if (format == QLatin1String("jpeg"))
        format = QStringLiteral("jpg");
    return suffixes().contains(format) ? format : QString();
}

bool makeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // The mode is set on each call, so a folder that already existed is narrowed too. Parents made
    // by mkpath are not touched here.
    setMode(folder, privatefiles::kFolderMode);
    return true;
}

QString targetFor(const QString &folder, const QString &msgId, const QString &suffix)
{
    return folder + QLatin1Char('/') + fileStem(msgId) + QLatin1Char('.') + suffix;
}

QString finish(const QString &target, bool written)
{
    if (!written) {
        qDebug().noquote() << "[PictureCopies] 图片副本写入失败:" << target;
        return QString();
    }
    setMode(target, privatefiles::kFileMode);
    return target;
}

} // namespace

QString fileStem(const QString &msgId)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (plain.match(msgId).hasMatch())
        return msgId;
    // "~" is outside the plain alphabet, so a hashed stem never equals a plain id. "a/b" fails the
    // pattern because of its slash and becomes "~" plus 32 hex digits.
    return QLatin1Char('~') +
           QString::fromLatin1(
               QCryptographicHash::hash(msgId.toUtf8(), QCryptographicHash::Md5).toHex());
}

const QStringList &suffixes()
{
    static const QStringList list = {QStringLiteral("png"), QStringLiteral("jpg"),
                                     QStringLiteral("gif"), QStringLiteral("webp"),
                                     QStringLiteral("bmp")};
    return list;
}

QStringList candidates(const QString &folder, const QString &msgId)
{
    QStringList paths;
    if (folder.isEmpty() || msgId.isEmpty())
        return paths;
    for (const QString &suffix : suffixes())
        paths.append(targetFor(folder, msgId, suffix));
    return paths;
}

QString find(const QString &folder, const QString &msgId)
{
    for (const QString &path : candidates(folder, msgId)) {
        // A folder that happens to bear the name does not count as a copy.
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString keepBytes(const QString &folder, const QString &msgId, const QByteArray &bytes)
{
    if (folder.isEmpty() || msgId.isEmpty())
        return QString();
    // Looked up before the bytes are examined: with "42.png" kept, a JPEG for id "42" still
    // returns "42.png", so an id does not gain a second suffix here.
    const QString existing = find(folder, msgId);
    if (!existing.isEmpty())
        return existing;
    QBuffer buffer;
    // The data must be set before open, since QBuffer ignores setData while it is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QString suffix = suffixOf(&buffer);
    if (suffix.isEmpty() || !makeFolder(folder))
        return QString();
    const QString target = targetFor(folder, msgId, suffix);
    return finish(target, atomicfile::write(target, bytes));
}

QString keepFile(const QString &folder, const QString &msgId, const QString &source)
{
    // The source is tested before the lookup, so a vanished source gives an empty path even when a
    // copy exists.
    if (folder.isEmpty() || msgId.isEmpty() || !QFileInfo(source).isFile())
        return QString();
    const QString existing = find(folder, msgId);
    if (!existing.isEmpty())
        return existing;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The type comes from the content, not from the source's own suffix.
    const QString suffix = suffixOf(&file);
    file.close();
    if (suffix.isEmpty() || !makeFolder(folder))
        return QString();
    const QString target = targetFor(folder, msgId, suffix);
    return finish(target, atomicfile::copy(source, target));
}

void keepBytesLater(const QString &folder, const QString &msgId, const QByteArray &bytes)
{
    if (folder.isEmpty() || msgId.isEmpty())
        return;
    QThreadPool::globalInstance()->start(
        [folder, msgId, bytes] { keepBytes(folder, msgId, bytes); });
}

void keepFileLater(const QString &folder, const QString &msgId, const QString &source)
{
    if (folder.isEmpty() || msgId.isEmpty())
        return;
    // The strings are captured by value and outlive the call, but the source is opened only when
    // the task runs, so it must still exist then. The resulting path is dropped.
    QThreadPool::globalInstance()->start(
        [folder, msgId, source] { keepFile(folder, msgId, source); });
}

} // namespace picturecopies
