#include "core/NimService.h"

#include "core/GuiThread.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Talk.h"

#include <QDateTime>

// LAN-room messages mirrored into the room's IM team, and the team's history read back for the
// room. Nothing here touches the chat caches or the store.

namespace {

const char kUploadTag[] = "nim_default_im";

// A team message from the signed-in user; the LAN room's own message object rides in the server
// extension when there is one.
nim::IMMessage roomMessage(const QString &ownAccid, const QString &teamId,
                           const QString &serverExtension, const QString &clientMsgId)
{
    nim::IMMessage msg;
    msg.client_msg_id = clientMsgId.toStdString();
    msg.from_id = ownAccid.toStdString();
    msg.to_accid = teamId.toStdString();
    msg.to_type = nim::kSessionTypeTeam;
    if (!serverExtension.isEmpty()) {
        msg.server_ext = Json::Value(Json::objectValue);
        msg.server_ext["serverExtension"] = serverExtension.toStdString();
    }
    return msg;
}

} // namespace

void NimService::sendIntranetTeamText(const QString &teamId, const QString &text,
                                      const QString &serverExtension, const QString &clientMsgId)
{
    if (!sdkLoggedIn || teamId.isEmpty())
        return;
    nim::IMMessage msg = roomMessage(currentUser.accid, teamId, serverExtension, clientMsgId);
    msg.msg_type = nim::kMessageTypeText;
    msg.msg_body = text.toStdString();
    nim::Talk::SendMsg(msg);
}

void NimService::sendIntranetTeamImage(const QString &teamId, const QString &imagePath,
                                       const QString &serverExtension, const QString &clientMsgId)
{
    if (!sdkLoggedIn || teamId.isEmpty() || imagePath.isEmpty())
        return;
    nim::IMMessage msg = roomMessage(currentUser.accid, teamId, serverExtension, clientMsgId);
    msg.msg_type = nim::kMessageTypeImage;
    nim::IMImage image;
    image.url = imagePath.toStdString();
    image.upload_tag = kUploadTag;
    msg.msg_attach = nim::Talk::CreateImageAttach(image);
    msg.local_res_path = imagePath.toStdString();
    nim::Talk::SendMsg(msg);
}

void NimService::queryIntranetTeamMessages(const QString &teamId, int limit)
{
    if (!sdkLoggedIn || teamId.isEmpty()) {
        emit intranetTeamMessagesFetched(teamId, {});
        return;
    }
    auto answer = guiCallback<std::list<nim::IMMessage>>(
        this, [teamId](NimService *self, const std::list<nim::IMMessage> &messages) {
            QList<IntranetRawMsg> raw;
            for (const nim::IMMessage &m : messages)
                raw.append(IntranetRawMsg::fromImMessage(m, teamId));
            emit self->intranetTeamMessagesFetched(teamId, raw);
        });
    const bool asked = nim::MsgLog::QueryMsgAsync(
        teamId.toStdString(), nim::kSessionTypeTeam, limit, QDateTime::currentMSecsSinceEpoch(),
        [answer](int, const std::string &, int, const nim::QueryMsglogResult &result) {
            answer(result.msglogs_);
        });
    // A refused query (a limit of 0 or less) never answers: the room still gets its empty list.
    if (!asked)
        emit intranetTeamMessagesFetched(teamId, {});
}
