// The way back from the IM service: the bound team's messages and history, and room messages
// relayed to this account one to one, enter the room here.
#include "lanroom/IntranetService.h"

#include "im/Contacts.h"
#include "im/Teams.h"
#include "lanroom/IntranetCodec.h"
#include "lanroom/RoomKind.h"
#include "lanroom/TeamMessageConvert.h"

#include <QDebug>
#include <QJsonObject>

teamconvert::RoomView IntranetService::roomView() const
{
    teamconvert::RoomView room;
    room.selfAccid = selfAccid;
    room.selfAvatarUrl = userInfo().avatarUrl;
    room.masterAccid = masterAccid;
    room.boundTeamId = boundTeamId;
    room.peers = peers;
    const Teams *teams = m_im.teams;
    room.teamMemberNick = [teams](const QString &teamId, const QString &accid) {
        return teams ? teams->getTeamMemberNick(teamId, accid) : QString();
    };
    const Contacts *contacts = m_im.contacts;
    room.displayName = [contacts](const QString &accid) {
        return contacts ? contacts->getDisplayName(accid) : QString();
    };
    room.nowMs = now();
    return room;
}

IntranetMessage IntranetService::convertTeamMessage(const IntranetRawMsg &raw) const
{
    return teamconvert::fromTeamMessage(raw, roomView());
}

void IntranetService::onTeamMessage(const IntranetRawMsg &msg)
{
    qDebug().noquote() << "[intranet] onTeamMessage from=" + msg.fromAccid << "team=" + msg.teamId
                       << "type=" + msg.kind;
    if (msg.fromAccid == selfAccid)
        return;
    const IntranetMessage message = convertTeamMessage(msg);
    // What already came over a LAN link, or in another member's mirror, comes in once.
    if (message.guid.isEmpty() || !rememberGuid(message.guid))
        return;
    if (roomkind::is(message.kind, RoomKind::GroupCard))
        recordGroupCard(message);
    appendMessage(message);
}

bool IntranetService::onImRelayMessage(const QString &fromAccid, const QString &text)
{
    if (fromAccid == selfAccid)
        return true;
    QJsonObject relay;
    if (!teamconvert::readRelay(text, relay))
        return false;
    const IntranetMessage message = teamconvert::fromRelay(fromAccid, relay, roomView());
    if (message.guid.isEmpty() || !rememberGuid(message.guid))
        return true;
    if (roomkind::is(message.kind, RoomKind::GroupCard))
        recordGroupCard(message);
    appendMessage(message);
    return true;
}

void IntranetService::onTeamHistoryFetched(const QString &teamId, const QList<IntranetRawMsg> &msgs)
{
    if (teamId.isEmpty() || teamId != boundTeamId) {
        qDebug().noquote() << "[intranet] history DROP stale team=" + teamId
                           << "bound=" + boundTeamId;
        return;
    }
    const teamconvert::RoomView room = roomView();
    QList<IntranetMessage> batch;
    QSet<QString> taken;
    for (const IntranetRawMsg &raw : msgs) {
        const IntranetMessage message = teamconvert::fromTeamMessage(raw, room);
        if (message.guid.isEmpty() || taken.contains(message.guid))
            continue;
        taken.insert(message.guid);
        batch.append(message);
        if (roomkind::is(message.kind, RoomKind::GroupCard))
            recordGroupCard(message);
    }
    batch = newestByTime(batch, kRecentCap);
    qDebug().noquote() << "[intranet] history fetched team=" + teamId
                       << "raw=" + QString::number(msgs.size())
                       << "mapped=" + QString::number(batch.size());
    // The team's history joins what the room holds: a member's file keeps what came over the
    // LAN alone, and messages older than the team's page. A copy already held stays as it is.
    QSet<QString> shown;
    for (const IntranetMessage &message : std::as_const(recentMessages))
        shown.insert(message.guid);
    QSet<QString> stored;
    for (const IntranetMessage &message : readHistoryFile() + history)
        stored.insert(message.guid);
    QList<IntranetMessage> recent = recentMessages;
    bool added = false;
    for (const IntranetMessage &message : std::as_const(batch)) {
        if (!shown.contains(message.guid))
            recent.append(message);
        if (!stored.contains(message.guid)) {
            history.append(message);
            added = true;
        }
    }
    recentMessages = newestByTime(recent, kRecentCap);
    while (history.size() > kHistoryCap)
        history.removeFirst();
    if (added)
        saveHistory();
    emit messagesChanged();
}

void IntranetService::recordGroupCard(const IntranetMessage &message)
{
    IntranetTeamCard card;
    if (message.text.isEmpty() || !parseTeamCard(message.text, card) || selfAccid.isEmpty())
        return;
    // A card someone sends registers nothing: its team is routed to the room once the user
    // joins it, or when the user created it. The creator named in a card is only a claim, so
    // the card must also be this account's own message.
    if (card.creatorAccid != selfAccid || !message.mine)
        return;
    // A card team, not a room team: the stale-room step must never drop it.
    addCardTeamId(selfAccid, card.teamId);
    markTeamJoined(card.teamId);
}
