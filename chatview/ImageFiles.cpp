/*
 * Tells a picture's format from its leading bytes and finds a URL's picture in the image cache.
 * The cache lookup takes two steps: cacheBasePath turns the URL into a path without an extension,
 * and cachedFile tries that path with one suffix after another on disk.
 */
#include "chatview/ImageFiles.h"

#include "core/Paths.h"

#include <QFile>
#include <QFileInfo>

QString detectImageSuffix(const QByteArray &data)
{
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (data.startsWith("\xFF\xD8"))
        return QStringLiteral("jpg");
    if (data.startsWith("GIF8"))
        return QStringLiteral("gif");
    // RIFF also wraps other formats, such as WAV, so the tag at bytes 8 to 11, after the four-byte
    // length, decides.
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (data.startsWith("BM"))
        return QStringLiteral("bmp");
    return QStringLiteral("png");
}

namespace imagefiles {

const QStringList &pictureSuffixes()
{
    static const QStringList suffixes = {QStringLiteral("png"),  QStringLiteral("jpg"),
                                         QStringLiteral("jpeg"), QStringLiteral("gif"),
                                         QStringLiteral("bmp"),  QStringLiteral("webp")};
    return suffixes;
}

bool isPictureSuffix(const QString &suffix)
{
    return pictureSuffixes().contains(suffix.toLower());
}

QByteArray fileHead(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which detectImageSuffix answers with "png".
    return file.open(QIODevice::ReadOnly) ? file.read(kSniffBytes) : QByteArray();
}

QString cacheBasePath(const QString &url)
{
    return paths::imageCacheDir() + QLatin1Char('/') + paths::urlCacheName(url);
}

QString cachedFile(const QString &basePath)
{
    static const QStringList lookupOrder = {QStringLiteral("png"),  QStringLiteral("jpg"),
                                            QStringLiteral("jpeg"), QStringLiteral("gif"),
                                            QStringLiteral("webp"), QStringLiteral("bmp")};
    // When a URL has both a .jpg and a .gif in the cache, the .jpg is returned.
    for (const QString &ext : lookupOrder) {
        const QString candidate = basePath + QLatin1Char('.') + ext;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

} // namespace imagefiles
