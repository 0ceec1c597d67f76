#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Picture files: which suffixes mark them, the suffix their bytes call for, and where the image
// cache keeps the picture of a URL.

// "png", "jpg", "gif", "webp" or "bmp" by the leading bytes; "png" for anything else.
QString detectImageSuffix(const QByteArray &data);

namespace imagefiles {

// "png", "jpg", "jpeg", "gif", "bmp", "webp"
const QStringList &pictureSuffixes();
// Compared in lower case; an empty suffix is not one.
bool isPictureSuffix(const QString &suffix);
// How many leading bytes detectImageSuffix needs at most.
constexpr int kSniffBytes = 16;
// The first kSniffBytes of a file (empty when it cannot be read).
QByteArray fileHead(const QString &path);

// The cache file of a URL without its extension: imageCacheDir() + "/" + the URL's digest.
QString cacheBasePath(const QString &url);
// The first existing file of basePath + "." + ext in the lookup order png, jpg, jpeg, gif, webp,
// bmp; empty when there is none.
QString cachedFile(const QString &basePath);

} // namespace imagefiles
