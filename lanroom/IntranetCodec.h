#pragma once

#include "lanroom/IntranetRecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The JSON shapes of the room's messages: the wire object of a peer link, a history item and an
// outbox item. Pure functions over Qt Core only, so the fuzz targets link them alone.

// Compact UTF-8 JSON text of a wire message.
QString buildWireJson(const IntranetWireMsg &msg);
// False for text that is not a JSON object, or whose "t", "guid" or "from" is blank.
bool parseWireJson(const QString &text, IntranetWireMsg &out);

QJsonObject messageToJson(const IntranetMessage &message);
// False when "guid" is blank.
bool messageFromJson(const QJsonObject &object, IntranetMessage &out);

QJsonObject outboxItemToJson(const IntranetOutboxItem &item);
// False when "guid" is blank.
bool outboxItemFromJson(const QJsonObject &object, IntranetOutboxItem &out);

// The messages sorted by ts ascending, only the newest `cap` kept.
QList<IntranetMessage> newestByTime(QList<IntranetMessage> messages, int cap);

// Compact JSON text of a card, its keys in the order peers expect.
QString teamCardToJson(const IntranetTeamCard &card);
// False for text that is not a JSON object or whose "teamId" is blank.
bool parseTeamCard(const QString &json, IntranetTeamCard &card);
