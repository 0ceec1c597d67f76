/*
 * Fills a ChatTarget from an id by asking the services at the moment of the call. A bare id first
 * gets a provisional title and a kind from the conversation and team lists; a team then goes on
 * through forTeam, while a one-to-one chat gets its title from the friends and AI partner names
 * and its picture from avatarAmong. Callers that already know the kind enter at forTeam or
 * forAiPartner and skip that first lookup.
 */
#include "mainwindow/ChatTarget.h"

#include "core/ServerText.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/Teams.h"
#include "mainwindow/ChatOpenRules.h"
#include "mainwindow/ChatServices.h"

#include <QDebug>

using namespace openrules;

namespace {

// Takes the friend list as an argument so that forId fetches it once and uses it for both title
// and picture.
QString avatarAmong(const QString &id, const QList<FriendInfo> &friends,
                    const ChatServices &services)
{
    const FriendInfo *peer = openrules::friendFor(id, friends);
    QString avatar = peer ? peer->avatarUrl : QString();
    // An empty string counts as missing at each step, so a friend without a picture in the record
    // still reaches the partner icons and then getAvatarUrl.
    if (avatar.isEmpty())
        avatar = services.contacts->aiPartnerIcons().value(id);
    if (avatar.isEmpty())
        avatar = services.contacts->getAvatarUrl(id);
    return avatar;
}

} // namespace

namespace chattarget {

ChatTarget forId(const QString &id, const ChatServices &services)
{
    const TitleAndKind first =
        firstTitle(id, services.conversations->getConversationList(), services.teams->teamList());
    qDebug().noquote() << "[showChatWindow] conversationId:" << id
                       << "initial name:" << servertext::logged(first.title)
                       << "isTeam:" << (first.team ? "true" : "false");
    // The provisional title is dropped here, since forTeam asks for the team's name by id.
    if (first.team)
        return forTeam(id, services);
    ChatTarget target;
    target.id = id;
    const QList<FriendInfo> friends = services.contacts->getFriendList();
    target.title = peerTitle(id, first.title, friends, services.contacts->aiPartnerNames());
    if (friendFor(id, friends))
        qDebug().noquote() << "[showChatWindow] 从好友列表获取名称:" << target.title;
    else if (target.title != first.title)
        qDebug().noquote() << "[showChatWindow] 从AI伙伴列表获取名称:" << target.title;
    target.avatarUrl = avatarAmong(id, friends, services);
    return target;
}

ChatTarget forTeam(const QString &teamId, const ChatServices &services)
{
    ChatTarget target;
    target.id = teamId;
    target.team = true;
    const QString teamName = services.teams->getTeamName(teamId);
    target.title = teamTitle(teamName);
    // Tests the raw name, because the title has already been through teamTitle and need not be
    // empty when the name is.
    if (teamName.isEmpty())
        qDebug().noquote() << "[showChatWindow] 群名称未获取到，临时显示";
    else
        qDebug().noquote() << "[showChatWindow] 获取群名称:" << target.title;
    return target;
}

ChatTarget forAiPartner(const QString &id, const QString &name, const ChatServices &services)
{
    ChatTarget target;
    target.id = id;
    target.title = servertext::name(name);
    target.avatarUrl = peerAvatar(id, services);
    target.aiPartner = true;
    return target;
}

QString peerAvatar(const QString &id, const ChatServices &services)
{
    return avatarAmong(id, services.contacts->getFriendList(), services);
}

} // namespace chattarget
