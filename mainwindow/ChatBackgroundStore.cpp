/*
 * Stores each chat background as a JPEG file plus an entry in the account's JSON map, and looks
 * them up again. Pictures and colours take the same path: both become a QImage and end in
 * storeImage, which writes the file and then the map. Changes to the map load it whole, alter one
 * key and save it whole, so the other keys survive. Lookups check that the named file still
 * exists, which lets a stale entry fall through to the global background.
 */
#include "mainwindow/ChatBackgroundStore.h"

#include "core/Palette.h"
#include "core/Paths.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kMaxSide = 1600;
constexpr int kJpegQuality = 70;
constexpr int kColourTileSide = 4;

// Writes the key's image; the map is only touched once the file is there.
bool storeImage(const QString &account, const QString &key, const QImage &image)
{
    QDir().mkpath(chatBackgroundDir());
    const QString path = chatBackgroundImagePath(account, key);
    // The path depends on account and key alone, so a new picture overwrites the key's previous
    // file and leaves no old one behind.
    if (!image.save(path, "JPG", kJpegQuality))
        return false;
    QVariantMap map = loadChatBackgroundMap(account);
    map.insert(key, path);
    saveChatBackgroundMap(account, map);
    return true;
}

// An unknown key, an empty path and a missing file all give an empty string, so callers need one
// test.
QString existingEntry(const QVariantMap &map, const QString &key)
{
    const QString path = map.value(key).toString();
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

} // namespace

QString chatBackgroundDir()
{
    return paths::chatBackgroundDir();
}

QString chatBackgroundMapPath(const QString &account)
{
    return chatBackgroundDir() + QStringLiteral("/bg_map_") + paths::fileNamePart(account) +
           QStringLiteral(".json");
}

QString chatBackgroundImagePath(const QString &account, const QString &key)
{
    // "@" joins account and key, so it is encoded inside the account for the name to stay unique.
    QString owner = paths::fileNamePart(account);
    owner.replace(QLatin1Char('@'), QLatin1String("%40"));
    QString name = key;
    // Windows does not allow "|" in file names. The map still uses the unchanged key.
    name.replace(QLatin1Char('|'), QLatin1Char('_'));
    return chatBackgroundDir() + QStringLiteral("/bg_") + owner + QLatin1Char('@') +
           paths::fileNamePart(name) + QStringLiteral(".jpg");
}

QStringList chatBackgroundPresetColours()
{
    QStringList colours;
    for (const char *colour : palette::kBackgroundSwatches)
        colours.append(QLatin1String(colour));
    return colours;
}

QVariantMap loadChatBackgroundMap(const QString &account)
{
    QFile file(chatBackgroundMapPath(account));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    return doc.object().toVariantMap();
}

void saveChatBackgroundMap(const QString &account, const QVariantMap &map)
{
    QDir().mkpath(chatBackgroundDir());
    QFile file(chatBackgroundMapPath(account));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

QString chatBackgroundFor(const QString &account, const QString &key)
{
    const QVariantMap map = loadChatBackgroundMap(account);
    const QString own = existingEntry(map, key);
    // For the global key itself both lookups read the same entry, so the result is simply that
    // picture or empty.
    return own.isEmpty() ? existingEntry(map, QLatin1String(kGlobalChatBackgroundKey)) : own;
}

bool setChatBackgroundImage(const QString &account, const QString &key, const QString &sourcePath)
{
    QImage image = QImageReader(sourcePath).read();
    if (image.isNull())
        return false;
    // The longer side decides: 3200 x 1200 becomes 1600 x 600. Smaller pictures keep their size.
    if (image.width() > kMaxSide || image.height() > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return storeImage(account, key, image);
}

bool setChatBackgroundColour(const QString &account, const QString &key, const QString &colour)
{
    // An unusable colour text is caught before any file is touched, so the key's old background
    // stays.
    const QColor parsed = QColor::fromString(colour);
    if (!parsed.isValid())
        return false;
    QImage tile(kColourTileSide, kColourTileSide, QImage::Format_RGB32);
    tile.fill(parsed);
    return storeImage(account, key, tile);
}

void removeChatBackground(const QString &account, const QString &key)
{
    QVariantMap map = loadChatBackgroundMap(account);
    if (!map.contains(key))
        return;
    // take() hands back the path while dropping the entry. The map is saved before the file is
    // deleted, so it stops naming the image first.
    const QString path = map.take(key).toString();
    saveChatBackgroundMap(account, map);
    if (!path.isEmpty())
        QFile::remove(path);
}

void clearChatBackgrounds(const QString &account)
{
    const QVariantMap map = loadChatBackgroundMap(account);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString path = it.value().toString();
        if (!path.isEmpty())
            QFile::remove(path);
    }
    // The map goes last because it is the list of image paths: if the loop is cut short, a second
    // call can still find them.
    QFile::remove(chatBackgroundMapPath(account));
}
