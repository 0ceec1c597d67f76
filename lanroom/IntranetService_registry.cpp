/*
 * Remembers in an INI file which IM teams belong to the room. Each account has two comma-joined
 * lists, one for room teams and one for group-card teams, and a further "joined" list is shared by
 * all accounts. No copy is kept in memory: each lookup reads the registry, and each change reads
 * the list, alters it and syncs it back. A team counts as an intranet team when either of the
 * account's two lists holds it.
 */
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

// Group-card teams sit apart from the room teams, so dropping stale room teams never reaches them.
QString cardRegistryKey(const QString &account)
{
    return QStringLiteral("IntranetCardTeamIds_") + account;
}

// Returns the ids in stored order, trimmed, without blanks or repeats: "7, ,9,7" gives 7 and 9.
QStringList readTeamIds(const QSettings &registry, const QString &key)
{
    QStringList ids;
    // An INI value written without quotes reads back as a list at its commas.
    const QVariant value = registry.value(key);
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

QStringList teamIdsUnder(const QString &key)
{
    const QSettings registry(registryPath(), QSettings::IniFormat);
    return readTeamIds(registry, key);
}

// An id already present causes no write. The sync puts the change on file now instead of at some
// later moment.
void addTeamIdUnder(const QString &key, const QString &id)
{
    QSettings registry(registryPath(), QSettings::IniFormat);
    QStringList ids = readTeamIds(registry, key);
    if (ids.contains(id))
        return;
    ids.append(id);
    registry.setValue(key, ids.join(QLatin1Char(',')));
    registry.sync();
}

} // namespace

// Answers for the account of the running instance; with no account there, or a blank id, the
// answer is no.
bool IntranetService::isIntranetTeam(const QString &teamId)
{
    const QString account = instance()->ownAccount();
    const QString id = teamId.trimmed();
    if (account.isEmpty() || id.isEmpty())
        return false;
    return hasIntranetTeamId(account, id);
}

// The id is compared as given, and stored ids are trimmed, so pass it trimmed as isIntranetTeam
// does.
bool IntranetService::hasIntranetTeamId(const QString &accountKey, const QString &teamId)
{
    if (accountKey.trimmed().isEmpty() || teamId.trimmed().isEmpty())
        return false;
    return intranetTeamIds(accountKey).contains(teamId) || cardTeamIds(accountKey).contains(teamId);
}

QStringList IntranetService::intranetTeamIds(const QString &accountKey)
{
    const QString account = accountKey.trimmed();
    // A blank account stops here; its key would be the bare prefix, belonging to nobody.
    return account.isEmpty() ? QStringList() : teamIdsUnder(registryKey(account));
}

QStringList IntranetService::cardTeamIds(const QString &accountKey)
{
    const QString account = accountKey.trimmed();
    return account.isEmpty() ? QStringList() : teamIdsUnder(cardRegistryKey(account));
}

void IntranetService::addIntranetTeamId(const QString &accountKey, const QString &teamId)
{
    const QString account = accountKey.trimmed();
    const QString id = teamId.trimmed();
    if (!account.isEmpty() && !id.isEmpty())
        addTeamIdUnder(registryKey(account), id);
}

void IntranetService::addCardTeamId(const QString &accountKey, const QString &teamId)
{
    const QString account = accountKey.trimmed();
    const QString id = teamId.trimmed();
    if (!account.isEmpty() && !id.isEmpty())
        addTeamIdUnder(cardRegistryKey(account), id);
}

// Touches the room list alone, so a team also registered through a card is still found by
// hasIntranetTeamId. The id must match the stored one exactly, and if it is not there nothing is
// written.
void IntranetService::removeIntranetTeamId(const QString &accountKey, const QString &teamId)
{
    const QString account = accountKey.trimmed();
    if (account.isEmpty())
        return;
    QSettings registry(registryPath(), QSettings::IniFormat);
    QStringList ids = readTeamIds(registry, registryKey(account));
    if (ids.removeAll(teamId) == 0)
        return;
    registry.setValue(registryKey(account), ids.join(QLatin1Char(',')));
    registry.sync();
}

// A missing key reads as an empty list, so the answer is then no. The match is exact, with no
// trimming.
bool IntranetService::isTeamJoined(const QString &teamId)
{
    const QSettings registry(registryPath(), QSettings::IniFormat);
    return registry.value(QStringLiteral("joined")).toStringList().contains(teamId);
}

// A blank id is ignored and a known one is not added twice. Unlike the other lists, this one is
// stored as a string list under a key without an account, in the form isTeamJoined reads.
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
