#include "lanroom/IntranetService.h"

#include "core/Paths.h"

#include <QSettings>
#include <QStringList>

namespace {

QString registryPath()
{
    return paths::intranetRegistryFile();
}

QString registryKey(const QString &account)
{
    return QStringLiteral("IntranetTeamIds_") + account;
}

QStringList readTeamIds(const QSettings &registry, const QString &account)
{
    QStringList ids;
    // An INI value written without quotes reads back as a list at its commas.
    const QVariant value = registry.value(registryKey(account));
    const QString list = value.typeId() == QMetaType::QStringList
                             ? value.toStringList().join(QLatin1Char(','))
                             : value.toString();
    for (const QString &entry : list.split(QLatin1Char(','))) {
        const QString id = entry.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

} // namespace

bool IntranetService::isIntranetTeam(const QString &teamId)
{
    const QString account = ownAccount();
    const QString id = teamId.trimmed();
    if (account.isEmpty() || id.isEmpty())
        return false;
    const QSettings registry(registryPath(), QSettings::IniFormat);
    return readTeamIds(registry, account).contains(id);
}

void IntranetService::addIntranetTeamId(const QString &accountKey, const QString &teamId)
{
    const QString account = accountKey.trimmed();
    const QString id = teamId.trimmed();
    if (account.isEmpty() || id.isEmpty())
        return;
    QSettings registry(registryPath(), QSettings::IniFormat);
    QStringList ids = readTeamIds(registry, account);
    if (ids.contains(id))
        return;
    ids.append(id);
    registry.setValue(registryKey(account), ids.join(QLatin1Char(',')));
    registry.sync();
}

bool IntranetService::isTeamJoined(const QString &teamId)
{
    const QSettings registry(registryPath(), QSettings::IniFormat);
    return registry.value(QStringLiteral("joined")).toStringList().contains(teamId);
}

void IntranetService::markTeamJoined(const QString &teamId)
{
    if (teamId.trimmed().isEmpty())
        return;
    QSettings registry(registryPath(), QSettings::IniFormat);
    QStringList joined = registry.value(QStringLiteral("joined")).toStringList();
    if (joined.contains(teamId))
        return;
    joined.append(teamId);
    registry.setValue(QStringLiteral("joined"), joined);
    registry.sync();
}
