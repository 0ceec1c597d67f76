#include "core/AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomicfile {

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered, so a short write (disk full, size limit) shows here: a buffered QSaveFile
    // flushes at commit and lets a short write through as success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool copy(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

Read read(const QString &path, QByteArray *bytes, qint64 maxBytes)
{
    bytes->clear();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Read::Missing;
    if (!info.isFile() || info.size() > maxBytes)
        return Read::Unusable;
    // What was checked may be swapped before the open: the open does not wait for a FIFO's
    // writer, and the open file is checked again.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? Read::Missing : Read::Unusable;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes) {
        ::close(fd);
        return Read::Unusable;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Read::Unusable;
    }
    // One byte more than the size tells whether the file grew while it was read.
    *bytes = file.read(status.st_size + 1);
    if (bytes->size() > status.st_size)
        bytes->append(file.read(maxBytes + 1 - bytes->size()));
    if (bytes->size() > maxBytes || file.error() != QFileDevice::NoError) {
        bytes->clear();
        return Read::Unusable;
    }
    return Read::Whole;
}

QString keepAside(const QString &path)
{
    const QString stem = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

JsonRead readJson(const QString &path, QJsonValue::Type expected)
{
    JsonRead result;
    QByteArray bytes;
    const Read found = read(path, &bytes);
    if (found == Read::Missing)
        return result;
    const QJsonDocument document =
        found == Read::Whole ? QJsonDocument::fromJson(bytes) : QJsonDocument();
    if ((expected == QJsonValue::Array && document.isArray()) ||
        (expected == QJsonValue::Object && document.isObject())) {
        result.document = document;
        return result;
    }
    result.damaged = true;
    result.keptAs = keepAside(path);
    return result;
}

QString keptAsideText(const QString &file, const QString &keptAs)
{
    return file + QStringLiteral("无法读取，已另存为 ") + QDir::toNativeSeparators(keptAs);
}

} // namespace atomicfile
