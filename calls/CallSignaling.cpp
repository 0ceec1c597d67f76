/*
 * Carries call invitations, answers and hang-ups between the SDK's signalling and the signals of
 * CallSignaling. Incoming notices come through guiCallback, are reduced to a SignalingEvent and
 * leave through emitSignalingEvent; an offline list is filtered as a whole first. Outgoing
 * requests fill an SDK parameter block and do not wait for the result, which comes later: the
 * invitation's as callInviteSuccess, the others' as a log line. registerCallbacks has to run
 * before notices can arrive. The channel id ties the notices, the answer and the hang-up of one
 * call together.
 */
#include "calls/CallSignaling.h"

#include "core/AppText.h"
#include "core/GuiThread.h"
#include "core/LogCategories.h"
#include "platform/nim/Signaling.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <list>
#include <vector>

namespace {

constexpr int64_t kRtcTokenLifetimeSeconds = 600;
const char *const kHangupInfo = "hangup";

using apptext::text;

std::string utf8(const QString &s)
{
    return s.toStdString();
}

QString videoType()
{
    return QStringLiteral("video");
}

// Anything but the exact word "video" becomes an audio channel, the same rule as
// callrules::isVideo.
int channelTypeOf(const QString &callType)
{
    return callType == videoType() ? nim::kSignalingChannelTypeVideo
                                   : nim::kSignalingChannelTypeAudio;
}

QString callTypeOf(int channelType)
{
    return channelType == nim::kSignalingChannelTypeVideo ? videoType() : QStringLiteral("audio");
}

// The result is looked up in a list of codes that count as sent, rather than compared with one
// success code.
bool inviteSent(int code)
{
    return std::find(std::begin(nim::kResSignalingCallSent), std::end(nim::kResSignalingCallSent),
                     code) != std::end(nim::kResSignalingCallSent);
}

// The caller's name in an invitation's custom info: the string under "name" of a JSON object;
// custom info that is no such object is the name as a whole.
QString callerNameOf(const std::string &customInfo)
{
    const QString info = text(customInfo);
    if (info.isEmpty())
        return QString();
    // Text that does not parse gives a null document and so falls back to the whole text: Ann
    // gives Ann, {"name":"Ann"} gives Ann, {"x":1} is returned as it stands, and {"name":5} gives
    // an empty name.
    const QJsonDocument doc = QJsonDocument::fromJson(info.toUtf8());
    const QJsonObject object = doc.object();
    if (!doc.isObject() || !object.contains(QLatin1String("name")))
        return info;
    const QJsonValue name = object.value(QLatin1String("name"));
    return name.isString() ? name.toString() : QString();
}

// What an emission needs of a notice.
struct SignalingEvent
{
    int type = 0;
    QString channelId;
    QString channelName;
    QString callType;
    QString from;
    QString callerName;
    QString requestId;
    QString token;
};

SignalingEvent invitationEvent(const nim::SignalingNotifyInfo &info)
{
    SignalingEvent event;
    event.type = nim::kSignalingEventInvite;
    event.channelId = text(info.channel_info.channel_id);
    event.channelName = text(info.channel_info.channel_name);
    event.callType = callTypeOf(info.channel_info.channel_type);
    event.from = text(info.from_account_id);
    // The request id and the token are read from the derived invite type; for a notice of another
    // class both stay empty.
    if (auto invite = dynamic_cast<const nim::SignalingNotifyInfoInvite *>(&info)) {
        event.requestId = text(invite->request_id);
        event.token = text(invite->nertc_token);
    }
    return event;
}

// Doubles as the filter for the peer's events: null means the type is not one of them, and
// readOnlineNotice goes on to its other checks. A type added here is emitted too, as callEnded
// unless emitSignalingEvent gets a case for it.
const char *peerEventLog(int type)
{
    switch (type) {
    case nim::kSignalingEventClose:
        return "[NimService] 频道已关闭 channelId:";
    case nim::kSignalingEventCancelInvite:
        return "[NimService] 对方取消了呼叫 channelId:";
    case nim::kSignalingEventReject:
        return "[NimService] 对方已拒绝 channelId:";
    case nim::kSignalingEventAccept:
        return "[NimService] 对方已接听 channelId:";
    case nim::kSignalingEventLeave:
        return "[NimService] 对方已离开频道 channelId:";
    default:
        return nullptr;
    }
}

// Reads one online notice; false when it leads to no emission.
bool readOnlineNotice(const nim::SignalingNotifyInfo &info, SignalingEvent &event)
{
    qCDebug(lcCallSignaling) << "[NimService] 收到在线信令通知 event_type:" << info.event_type;
    const QString channelId = text(info.channel_info.channel_id);
    const QString from = text(info.from_account_id);
    if (const char *line = peerEventLog(info.event_type)) {
        qCDebug(lcCallSignaling).noquote() << line << channelId << "from:" << from;
        event.type = info.event_type;
        event.channelId = channelId;
        event.from = from;
        return true;
    }
    if (info.event_type == nim::kSignalingEventJoin) {
        qCDebug(lcCallSignaling).noquote()
            << "[NimService] 对方已加入频道 channelId:" << channelId << "from:" << from;
        // A join is logged only; callAccepted comes from the accept notice.
        return false;
    }
    if (info.event_type != nim::kSignalingEventInvite)
        return false;
    event = invitationEvent(info);
    event.callerName = callerNameOf(info.custom_info);
    qCDebug(lcCallSignaling).noquote()
        << "[NimService] 信令来电:" << event.channelName << "from:" << event.from
        << "callerName:" << event.callerName << "type:" << event.callType
        << "channelId:" << event.channelId << "requestId:" << event.requestId
        << "nertcToken长度:" << event.token.size();
    return true;
}

// Offline notices: only invitations count, without the caller's name or an RTC token.
bool readOfflineNotice(const nim::SignalingNotifyInfo &info, SignalingEvent &event)
{
    if (info.event_type != nim::kSignalingEventInvite)
        return false;
    event = invitationEvent(info);
    // Clears the token that invitationEvent may have copied, so an offline invitation never
    // carries one.
    event.token.clear();
    qCDebug(lcCallSignaling).noquote()
        << "[NimService] 离线信令来电:" << event.channelName << "from:" << event.from;
    return true;
}

bool endsInvitation(int type)
{
    return type == nim::kSignalingEventCancelInvite || type == nim::kSignalingEventClose;
}

// The offline list read as a whole: an invitation that a later entry cancels or closes for the
// same channel was over before it arrived, and does not ring.
std::vector<SignalingEvent>
readOfflineList(const std::list<nim::Signaling::SignalingNotifyInfoPtr> &infos)
{
    // Two passes are needed, since an invitation can be judged only when the later entries are
    // known. Say channel A has an invite at 1, a cancel at 2 and an invite at 3: lastEnd holds 2,
    // the first invite is dropped and the one at 3 rings.
    std::vector<std::pair<SignalingEvent, int>> invitations;
    QHash<QString, int> lastEnd;
    int index = 0;
    for (const nim::Signaling::SignalingNotifyInfoPtr &info : infos) {
        // Counted from 1, null entries included, so that 0 can mean a channel that was never
        // ended.
        ++index;
        if (!info)
            continue;
        const QString channelId = text(info->channel_info.channel_id);
        // An end without a channel id would otherwise silence earlier invitations that lack one
        // too.
        if (endsInvitation(info->event_type) && !channelId.isEmpty())
            lastEnd.insert(channelId, index);
        SignalingEvent event;
        if (readOfflineNotice(*info, event))
            invitations.emplace_back(event, index);
    }
    std::vector<SignalingEvent> ringing;
    for (const auto &[event, at] : invitations) {
        if (lastEnd.value(event.channelId, 0) > at) {
            qCDebug(lcCallSignaling).noquote()
                << "[CallSignaling] 离线来电已结束, 不再提醒 channelId:" << event.channelId;
            continue;
        }
        ringing.push_back(event);
    }
    return ringing;
}

void emitSignalingEvent(CallSignaling *signaling, const SignalingEvent &e)
{
    switch (e.type) {
    case nim::kSignalingEventInvite:
        // The RTC channel to join is the invitation's channel name.
        emit signaling->signalingCallReceived(e.channelId, e.channelName, e.callType, e.from,
                                              e.callerName, e.requestId, e.channelName, e.token);
        break;
    case nim::kSignalingEventAccept:
        emit signaling->callAccepted(e.channelId, e.from);
        break;
    case nim::kSignalingEventReject:
        emit signaling->callRejected(e.channelId, e.from);
        break;
    // A closed channel, a cancelled invitation and a leave all end the call for the listener.
    default:
        emit signaling->callEnded(e.channelId, e.from);
        break;
    }
}

} // namespace

CallSignaling::CallSignaling(const CallSignalingSeams &seams, QObject *parent)
    : QObject(parent)
    , m_seams(seams)
{}

void CallSignaling::registerCallbacks()
{
    using Notice = nim::Signaling::SignalingNotifyInfoPtr;
    const nim::ActingClient acting(m_seams.sdkClient());
    // Notices are read, and logged, on the GUI thread.
    nim::Signaling::RegOnlineNotifyCb(
        guiCallback<Notice>(this, [](CallSignaling *signaling, const Notice &info) {
            SignalingEvent event;
            // readOnlineNotice takes a reference, so a null notice is dropped first.
            if (info && readOnlineNotice(*info, event))
                emitSignalingEvent(signaling, event);
        }));
    nim::Signaling::RegOfflineNotifyCb(guiCallback<std::list<Notice>>(
        this, [](CallSignaling *signaling, const std::list<Notice> &infos) {
            qCDebug(lcCallSignaling) << "[NimService] 收到离线信令通知 count:" << infos.size();
            // The whole list is filtered before the first emission; an invitation cancelled
            // further down must not ring in the meantime.
            for (const SignalingEvent &event : readOfflineList(infos))
                emitSignalingEvent(signaling, event);
        }));
    qCDebug(lcCallSignaling) << "[NimService] 信令回调注册完成";
}

// True means the request was handed to the SDK, not that the peer was reached: the outcome arrives
// later through callInviteSuccess, and a refused call is only logged. Without a login or a target
// account nothing is sent.
bool CallSignaling::sendCallInvite(const QString &toAccid, const QString &channelName,
                                   const QString &callType, const QString &callerName)
{
    if (!m_seams.sdkLoggedIn() || toAccid.isEmpty()) {
        qCDebug(lcCallSignaling) << "[NimService] 发送通话邀请失败: SDK未登录或目标账号为空";
        return false;
    }
    nim::SignalingCallParam param;
    param.channel_type = channelTypeOf(callType);
    param.channel_name = utf8(channelName);
    param.account_id = utf8(toAccid);
    // A new id for each invitation; the receiving side recognises repeats by it and passes it back
    // when accepting or rejecting.
    param.request_id = utf8(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Built as JSON so that quotes in the name are escaped; callerNameOf reads the same "name" key
    // at the other end.
    param.custom_info = QJsonDocument(QJsonObject{{QStringLiteral("name"), callerName}})
                            .toJson(QJsonDocument::Compact)
                            .toStdString();
    param.offline_enabled = true;
    // Both names are equal because the receiver joins the RTC channel under the invitation's
    // channel name.
    param.nertc_channel_name = param.channel_name;
    param.nertc_token_ttl = kRtcTokenLifetimeSeconds;
    qCDebug(lcCallSignaling).noquote() << "[NimService] 发送信令通话邀请:" << channelName
                                       << "type:" << callType << "to:" << toAccid;
    qCDebug(lcCallSignaling).noquote()
        << "[NimService] SDK已登录:" << (m_seams.sdkLoggedIn() ? "true" : "false")
        << "accid:" << m_seams.accid();

    using CallResult = std::shared_ptr<nim::SignalingCallResult>;
    const nim::ActingClient acting(m_seams.sdkClient());
    // channelName is captured so that callInviteSuccess can name the invitation it confirms;
    // startCall compares it with its own.
    nim::Signaling::Call(
        param, guiCallback<int, CallResult>(this, [channelName, toAccid](CallSignaling *signaling,
                                                                         int code,
                                                                         const CallResult &result) {
            qCDebug(lcCallSignaling).noquote()
                << "[NimService] 信令呼叫响应 code:" << code << "to:" << toAccid;
            if (!inviteSent(code)) {
                qCDebug(lcCallSignaling) << "[NimService] 信令呼叫失败:" << code;
                return;
            }
            qCDebug(lcCallSignaling) << "[NimService] 信令呼叫成功";
            // A missing result still counts as sent, with an empty channel id.
            const QString channelId = result ? text(result->channel_info.channel_id) : QString();
            qCDebug(lcCallSignaling).noquote() << "[NimService] 信令频道ID:" << channelId;
            emit signaling->callInviteSuccess(channelName, channelId);
        }));
    return true;
}

// The ids must be those of the invitation being answered, and nertcChannelName the RTC channel
// that came with it.
void CallSignaling::acceptCallInvite(const QString &channelId, const QString &callerAccid,
                                     const QString &requestId, const QString &nertcChannelName)
{
    qCDebug(lcCallSignaling).noquote() << "[NimService] 接受通话邀请:" << channelId;
    nim::SignalingAcceptParam param;
    param.channel_id = utf8(channelId);
    param.account_id = utf8(callerAccid);
    param.request_id = utf8(requestId);
    param.offline_enabled = true;
    param.auto_join = true;
    param.nertc_channel_name = utf8(nertcChannelName);
    param.nertc_token_ttl = kRtcTokenLifetimeSeconds;
    const nim::ActingClient acting(m_seams.sdkClient());
    // The callback captures nothing of this object, so it can still run after the object is gone;
    // it moves to the GUI thread to log.
    nim::Signaling::Accept(param, [](int code) {
        runOnGuiThread(
            [code] { qCDebug(lcCallSignaling) << "[NimService] 接受邀请响应 code:" << code; });
    });
}

// Also used without any dialog, when the controller declines an invitation during a call.
void CallSignaling::rejectCallInvite(const QString &channelId, const QString &callerAccid,
                                     const QString &requestId)
{
    qCDebug(lcCallSignaling).noquote() << "[NimService] 拒绝通话邀请:" << channelId;
    nim::SignalingRejectParam param;
    param.channel_id = utf8(channelId);
    param.account_id = utf8(callerAccid);
    param.request_id = utf8(requestId);
    param.offline_enabled = true;
    const nim::ActingClient acting(m_seams.sdkClient());
    nim::Signaling::Reject(param, [](int code) {
        runOnGuiThread(
            [code] { qCDebug(lcCallSignaling) << "[NimService] 拒绝邀请响应 code:" << code; });
    });
}

// Sends a leave, which the other side receives as kSignalingEventLeave and emits as callEnded.
void CallSignaling::hangupCall(const QString &channelId)
{
    // The id is empty while the caller's invitation is unconfirmed, since startCall clears it.
    if (channelId.isEmpty()) {
        qCDebug(lcCallSignaling) << "[NimService] hangupCall: channelId为空，跳过";
        return;
    }
    qCDebug(lcCallSignaling).noquote() << "[NimService] 发送挂断信令 Leave:" << channelId;
    nim::SignalingLeaveParam param;
    param.channel_id = utf8(channelId);
    param.custom_info = kHangupInfo;
    param.offline_enabled = true;
    const nim::ActingClient acting(m_seams.sdkClient());
    nim::Signaling::Leave(param, [](int code) {
        runOnGuiThread(
            [code] { qCDebug(lcCallSignaling) << "[NimService] 挂断信令响应 code:" << code; });
    });
}
