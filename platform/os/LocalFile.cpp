#include "platform/os/LocalFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace localfile {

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

} // namespace localfile
