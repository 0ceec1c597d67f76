/*
 * Gathers usernames from an array's objects, skipping entries that yield no text; duplicates and
 * surrounding spaces are kept.
 */
#include "im/UserNames.h"

#include <QJsonObject>

QStringList usernamesFromJsonArray(const QJsonArray &array)
{
    QStringList result;
    for (const QJsonValue &item : array) {
        const QString name = item.toObject().value(QLatin1String("username")).toString();
        if (!name.isEmpty())
            result.append(name);
    }
    return result;
}
