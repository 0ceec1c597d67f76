/*
 * Copies account folders from an older data location into the current one, deciding folder by
 * folder whether the old copy should win. migrateOldAccountFolders() picks folders by name,
 * makeRoomFor() compares message databases and moves a smaller existing folder aside, and
 * copyTree() then fills the target. The sources stay, so a later run meets them again and relies
 * on the size test to skip them.
 */
#include "core/SdkDataMigration.h"
#include "core/LogCategories.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace sdkdata {
namespace {

qint64 msgDbSize(const QString &folder)
{
    // A missing msg.db counts as 0 bytes, so an old folder without one never displaces an existing
    // folder.
    return QFileInfo(folder + QStringLiteral("/msg.db")).size();
}

// False when the existing account folder should be kept as it is.
bool makeRoomFor(const QString &oldDir, const QString &newDir)
{
    if (!QFileInfo::exists(newDir))
        return true;
    const qint64 oldSize = msgDbSize(oldDir);
    const qint64 newSize = msgDbSize(newDir);
    // With a new database of 150000 bytes the old one must exceed 300000; with one of 50000 the
    // floor of 204800 decides. Equal sizes, as after an earlier copy, keep the existing folder.
    if (oldSize <= qMax(2 * newSize, kMigrateFloorBytes))
        return false;
    const QString backup =
        newDir + QStringLiteral("_backup_%1").arg(QDateTime::currentSecsSinceEpoch());
    // The existing folder has to leave this path first, because copyTree() skips files already
    // there.
    QDir().rename(newDir, backup);
    qCDebug(lcImLink).noquote() << "[NimService] 现有账号数据已备份到:" << backup;
    return true;
}

void copyTree(const QString &oldDir, const QString &newDir)
{
    QDir().mkpath(newDir);
    const QDir source(oldDir);
    QDirIterator it(oldDir, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = newDir + QLatin1Char('/') + source.relativeFilePath(info.filePath());
        if (info.isDir())
            QDir().mkpath(target);
        else if (!QFileInfo::exists(target))
            QFile::copy(info.filePath(), target);
    }
}

} // namespace

// Checked by hand: the IM set-up runs this before the first window.
bool isAccountFolderName(const QString &name)
{
    constexpr qsizetype kLength = 32;
    return name.size() == kLength && std::all_of(name.begin(), name.end(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f');
           });
}

int migrateOldAccountFolders(const QString &base, const QString &sdkDataDir)
{
    int migrated = 0;
    const QStringList names = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &name : names) {
        if (!isAccountFolderName(name))
            continue;
        const QString oldDir = base + QLatin1Char('/') + name;
        const QString newDir = sdkDataDir + QLatin1Char('/') + name;
        if (!makeRoomFor(oldDir, newDir))
            continue;
        copyTree(oldDir, newDir);
        qCDebug(lcImLink).noquote() << "[NimService] 迁移旧版账号数据:" << name;
        ++migrated;
    }
    if (migrated > 0)
        qCDebug(lcImLink) << "[NimService] 旧版数据迁移完成，账号目录数:" << migrated;
    return migrated;
}

} // namespace sdkdata
