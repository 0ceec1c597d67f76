/*
 * Turns chains and check-ins into message JSON and back, and words the lines a dialog shows for
 * them. parseChain reads what chainContent writes; appendEntry works on the items between the two,
 * so adding an entry means parsing, appending and writing the whole list again. Check-in entries
 * are folded into one row per account by mergeCheckins, whose rows supply the name and time for
 * checkinRowText. The functions work on their arguments alone and keep no state between calls.
 */
#include "mainwindow/ChainRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace chainrules {

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QString chainContent(const QString &title, const QStringList &items)
{
    // QJsonObject keeps its keys sorted, which gives the wire order "items", "title", "type".
    return compact(QJsonObject{{QStringLiteral("type"), QStringLiteral("chain")},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("items"), QJsonArray::fromStringList(items)}});
}

Chain parseChain(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return {};
    const QJsonObject object = doc.object();
    Chain chain;
    chain.title = object.value(QLatin1String("title")).toString();
    // Going through QVariant keeps number items: 5 becomes "5", where QJsonValue::toString() would
    // give an empty string.
    for (const QJsonValue &item : object.value(QLatin1String("items")).toArray())
        chain.items << item.toVariant().toString();
    return chain;
}

QString chainTitle(const QString &typed)
{
    const QString title = typed.trimmed();
    return title.isEmpty() ? kDefaultTitle : title;
}

QStringList appendEntry(const QStringList &items, const QString &entry)
{
    QStringList out = items;
    // The number is the count plus one, so "Tea" after two items becomes "3. Tea". The entry is
    // filled in last, so a "%1" typed by the user stays as typed.
    out << QStringLiteral("%1. %2").arg(items.size() + 1).arg(entry);
    return out;
}

QString starterName(const QString &teamNick, const QString &displayName, const QString &accid)
{
    if (!teamNick.isEmpty())
        return teamNick;
    return displayName.isEmpty() ? accid : displayName;
}

QString checkinContent(const QDate &date)
{
    return compact(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("checkin")},
                    {QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd"))},
                    {QStringLiteral("note"), QString()}});
}

QList<CheckinRow> mergeCheckins(const QVariantList &entries)
{
    // The map's sorted keys give values() its order by account.
    QMap<QString, CheckinRow> byAccount;
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const QString accid = entry.value(QStringLiteral("accid")).toString();
        if (accid.isEmpty())
            continue;
        const QString time = entry.value(QStringLiteral("time")).toString();
        const QString name = entry.value(QStringLiteral("name")).toString();
        auto found = byAccount.find(accid);
        if (found == byAccount.end()) {
            byAccount.insert(accid, {accid, name, time});
            continue;
        }
        // Times are compared as text, "08:05" before "09:00", which relies on one fixed-width
        // format.
        if (time < found->time)
            found->time = time;
        if (!name.isEmpty())
            found->name = name;
    }
    return byAccount.values();
}

QString checkinRowText(int position, const QString &name, const QString &time)
{
    // Name and time go in with a single arg call, so a "%3" inside a name is not taken for the
    // time's place.
    return QStringLiteral("%1. %2  %3").arg(position).arg(name, time);
}

} // namespace chainrules
