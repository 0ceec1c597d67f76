/*
 * Reads the chain and check-in cards from their JSON text and forms the lines and the row height
 * they need. Each reader falls back to defaults, so broken input gives a plain card and no error.
 */
#include "chatview/CardRules.h"

#include "chatview/BubbleRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cards {

namespace {

QJsonObject objectOf(const QString &rawJson)
{
    // Text that does not parse, or whose root is an array, gives an empty object, and each field
    // then reads as missing.
    return QJsonDocument::fromJson(rawJson.toUtf8()).object();
}

} // namespace

Chain chainOf(const QString &rawJson)
{
    const QJsonObject object = objectOf(rawJson);
    Chain chain;
    chain.title = object.value(QStringLiteral("title")).toString();
    if (chain.title.isEmpty())
        chain.title = QStringLiteral("接龙");
    // A missing "items", or one that is no array, gives an empty list.
    const QJsonArray items = object.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items)
        chain.items.append(item.toString());
    return chain;
}

QString chainSummary(const Chain &chain)
{
    return QStringLiteral("[接龙] %1（%2条）").arg(chain.title).arg(chain.items.size());
}

Checkin checkinOf(const QString &rawJson)
{
    const QJsonObject object = objectOf(rawJson);
    return {object.value(QStringLiteral("date")).toString(),
            object.value(QStringLiteral("note")).toString()};
}

QString checkinSubtitle(const Checkin &checkin)
{
    if (checkin.note.isEmpty())
        return checkin.date;
    return checkin.date + QStringLiteral(" · ") + checkin.note;
}

int cardRowHeight(int cardHeight, bool isSelf, const QString &senderName, int rowPreferredHeight)
{
    // With a low preferred height, a named peer's card of 60 gives 60 + 18 + 6 = 84, an own card
    // 66.
    return bubble::textRowHeight(cardHeight, !isSelf && !senderName.isEmpty(), rowPreferredHeight);
}

} // namespace cards
