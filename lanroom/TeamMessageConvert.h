#pragma once

#include "core/Records.h"
#include "lanroom/IntranetRecords.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

// IM messages that carry room messages: the bound team's messages and the one-to-one relays.
// Pure functions; what they need of the room and of the IM service comes in a RoomView.
namespace teamconvert {

struct RoomView
{
    QString selfAccid;
    QString selfAvatarUrl; // the user's own, for the own messages the team gives back
    QString masterAccid;
    QString boundTeamId;
    QHash<QString, IntranetPeer> peers; // by account
    std::function<QString(const QString &teamId, const QString &accid)> teamMemberNick;
    std::function<QString(const QString &accid)> displayName;
    qint64 nowMs = 0;
};

// The room message an IM team message carries; an empty guid means none.
IntranetMessage fromTeamMessage(const IntranetRawMsg &raw, const RoomView &room);

// The relay object of a one-to-one message's extension text; false when the text is no relay.
bool readRelay(const QString &content, QJsonObject &relay);
// The room message a relay object carries; an empty guid means none.
IntranetMessage fromRelay(const QString &fromAccid, const QJsonObject &relay, const RoomView &room);

} // namespace teamconvert
