/*
 * Works out where the program's files live, under four roots: .nuvarin in the home folder, Qt's
 * application data and cache locations, and the program's own folder for icons and emoji. Paths
 * are put together afresh on each call. Only rtcLogDir() creates a folder; for the others the
 * caller must see that it exists before writing. Qt derives the data and cache locations from the
 * organisation and application names, so these must be set before the first call.
 */
#include "core/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace paths {

namespace {

// applicationDirPath() needs an application object; until there is one, the current folder stands
// in, so a path asked for earlier can differ from a later one.
QString programDir()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                        : QDir::currentPath();
}

} // namespace

QString appHome()
{
    return QDir::homePath() + QStringLiteral("/.nuvarin");
}
QString crashDir()
{
    return appHome() + QStringLiteral("/crash");
}
QString loginSettingsFile()
{
    return appHome() + QStringLiteral("/login.ini");
}
QString instancesDir()
{
    return appHome() + QStringLiteral("/instances");
}
QString intranetCacheDir()
{
    return appHome() + QStringLiteral("/IntranetCache");
}
QString intranetRegistryFile()
{
    return intranetCacheDir() + QStringLiteral("/registry.ini");
}

QString chatBackgroundDir()
{
    return appHome() + QStringLiteral("/ChatBackgrounds");
}

QString appDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString audioDir()
{
    return appDataDir() + QStringLiteral("/audio");
}

QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}
QString avatarCacheDir()
{
    return cacheDir() + QStringLiteral("/avatars");
}
QString imageCacheDir()
{
    return cacheDir() + QStringLiteral("/images");
}
QString voiceCacheDir()
{
    return cacheDir() + QStringLiteral("/voices");
}
QString paymentPageDir()
{
    return cacheDir() + QStringLiteral("/payment");
}

QString fileNamePart(const QString &text)
{
    QString name = text;
    // '%' has to be replaced first, or the "%2F" made for a slash would itself become "%252F".
    // This order also keeps names distinct: "a/b" gives "a%2Fb", while a literal "a%2Fb" gives
    // "a%252Fb".
    name.replace(QLatin1Char('%'), QLatin1String("%25"))
        .replace(QLatin1Char('/'), QLatin1String("%2F"))
        .replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return name;
}

QString accountImageDir(const QString &account)
{
    // Without an account there is no folder, so callers must be ready for an empty path.
    if (account.isEmpty())
        return QString();
    return appDataDir() + QStringLiteral("/images_%1").arg(fileNamePart(account));
}

QString calendarFile(const QString &accountId)
{
    // The account id comes from the server: a "/" in it must not reach another folder.
    return appDataDir() + QStringLiteral("/calendar_%1.json").arg(fileNamePart(accountId));
}

QString rtcLogDir(const QString &programDir)
{
    const QString preferred = QDir(programDir).filePath(QStringLiteral("rtc_logs"));
    // mkpath() also succeeds when the folder already exists, so whether it can be written to is
    // checked separately before it is chosen over the data folder.
    if (QDir().mkpath(preferred) && QFileInfo(preferred).isWritable())
        return preferred;
    const QString fallback = appDataDir() + QStringLiteral("/rtc_logs");
    QDir().mkpath(fallback);
    return fallback;
}

QString holidayCacheFile(int year)
{
    return appDataDir() + QStringLiteral("/holiday_cn_%1.json").arg(year);
}

QString aiSessionsFile()
{
    return appDataDir() + QStringLiteral("/tuppo_sessions.json");
}

QString diaryFilePath(const QString &account)
{
    return appDataDir() + QStringLiteral("/diaries_%1.json").arg(fileNamePart(account));
}

QString iconPath(const QString &fileName)
{
    return programDir() + QStringLiteral("/resources/icons/") + fileName;
}

QString emojiPath(const QString &fileName)
{
    return programDir() + QStringLiteral("/resources/emoji/") + fileName;
}

// The name is 32 hex digits however long the address is, with no character a file system would
// refuse and no file extension. Addresses that differ only in their query get different names.
QString urlCacheName(const QString &url)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace paths
