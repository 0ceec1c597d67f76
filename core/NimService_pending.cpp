// Interim bodies for operations whose features land in later changes (messages, conversations,
// teams, calls). Each later change replaces its functions here with the real ones in its own file
// and deletes them from this one.
#include "core/NimService.h"

#include "platform/nim/Types.h"

#include <QDebug>

// Messages: receive and recall notices, send acknowledgements.
void NimService::onSdkRecallNotify(int code, const std::list<nim::RecallMsgNotify> &notices)
{
    qDebug() << "[NIM SDK] 撤回通知, 条数:" << notices.size();
}

void NimService::onSdkMessageReceived(const nim::IMMessage &message)
{
    qDebug().noquote() << "[NIM SDK] 收到消息 from:" << QString::fromStdString(message.from_id);
}

void NimService::onSdkSendAck(const nim::SendMessageArc &arc)
{
    qDebug() << "[NIM SDK] 发送消息回调, code:" << arc.rescode;
}

// Conversations.
void NimService::onSdkSessionChanged(int code, const nim::SessionData &data, int totalUnread)
{
    qDebug().noquote() << "[NIM SDK] 会话变更:" << QString::fromStdString(data.id);
}

void NimService::fetchConversationList()
{
    qDebug() << "[NimService] 会话列表拉取已请求";
}

// Teams.
void NimService::onSdkTeamEvent(const nim::TeamEvent &event)
{
    qDebug() << "[NIM SDK] 群事件:" << event.notification_id;
}

void NimService::fetchTeamList()
{
    qDebug() << "[NimService] 群列表拉取已请求";
}

// Calls: signalling notifications.
void NimService::onSignalingOnlineNotify(const std::shared_ptr<nim::SignalingNotifyInfo> &info)
{
    qDebug() << "[NIM SDK] 在线信令通知";
}

void NimService::onSignalingOfflineNotify(
    const std::list<std::shared_ptr<nim::SignalingNotifyInfo>> &infos)
{
    qDebug() << "[NIM SDK] 离线信令通知, 条数:" << infos.size();
}

// User cards.
void NimService::syncMyInfoToSDK()
{
    qDebug() << "[NimService] 名片同步已请求";
}
