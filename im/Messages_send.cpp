/*
 * Makes a record for what the user sends, caches it as "sending" and passes it to the SDK when its
 * conversation's turn comes. Without an SDK login, plain text goes over HTTP and media fails at
 * once. m_ownSends keeps the order, as a send may have to wait behind a picture or an upload. The
 * SDK's answer comes back under the id made here, settles the status and lets the waiting sends
 * go. Later status changes pass through setSendStatus, which brings the repository, the store, the
 * open log and the listeners into step.
 */
#include "im/Messages.h"

#include "core/ApiFailover.h"
#include "core/BackendClient.h"
#include "core/FileLimit.h"
#include "core/GuiThread.h"
#include "core/LogCategories.h"
#include "core/MessageKind.h"
#include "core/Paths.h"
#include "core/PictureCopies.h"
#include "core/RestCall.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "im/ChatLog.h"
#include "im/MessageConvert.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/OwnSends.h"
#include "im/SessionType.h"
#include "im/TeamRouter.h"
#include "platform/nim/Talk.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>

namespace {

// Made here before anything is sent: the SDK's answer carries the same id, and that is how it
// finds the record.
QString newClientMsgId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

QString fileNameOf(const QString &path)
{
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

// A picture, clip or file the IM server's file store would refuse.
bool tooLargeToSend(MsgType type, const QString &filePath)
{
    // Text is never too large, nor is a file sent on by its address, which has no local path to
    // measure.
    return type != MsgType::Text && !filePath.isEmpty() &&
           filelimit::tooLarge(QFileInfo(filePath).size());
}

// "duration:12" gives 12; content without the prefix, or with something other than a number behind
// it, gives 0.
int audioSeconds(const QString &content)
{
    const QString prefix = QStringLiteral("duration:");
    return content.startsWith(prefix) ? content.mid(prefix.size()).toInt() : 0;
}

// The conversation is also the receiver, for a person and a team alike. The status starts as
// "sending", so a caller that knows the send cannot go must set it to failed.
MessageInfo ownRecord(const QString &id, const QString &conversationId, const QString &sender,
                      const QDateTime &time)
{
    MessageInfo info;
    info.msgId = id;
    info.sessionId = conversationId;
    info.receiverId = conversationId;
    info.senderId = sender;
    info.isSelf = true;
    info.time = time;
    info.status = msgstatus::kSending;
    return info;
}

} // namespace

bool Messages::sendMessage(const QString &conversationId, const QString &content, MsgType type,
                           const QString &filePath, const QString &effect, const QJsonObject &reply,
                           const QList<QString> &mentions, bool mentionAll, QString *sentMsgId)
{
    const MessageInfo record =
        sendNew(conversationId, content, type, filePath, effect, reply, mentions, mentionAll);
    // A failed record is still handed back: the caller may draw it, as failed.
    if (sentMsgId && !record.msgId.isEmpty())
        *sentMsgId = record.msgId;
    // True means the record was made and did not fail at once, not that it arrived; the outcome
    // comes later with sendStatusChanged.
    return !record.msgId.isEmpty() && record.status != msgstatus::kFailed;
}

// The common path of own sends other than custom messages and tips. It emits no signal for the new
// record: callers draw it from the return value or deliver it themselves. An empty record means
// that content or conversation was empty and nothing was cached.
MessageInfo Messages::sendNew(const QString &conversationId, const QString &content, MsgType type,
                              const QString &filePath, const QString &effect,
                              const QJsonObject &reply, const QList<QString> &mentions,
                              bool mentionAll)
{
    if (content.isEmpty() || conversationId.isEmpty())
        return MessageInfo();
    qCDebug(lcMessages).noquote() << "[NimService] sendMessage - conversationId:" << conversationId
                                  << " content:"
                                  << servertext::logged(content, servertext::kLoggedMessageChars)
                                  << " type:" << int(type);
    if (!m_seams.sdkLoggedIn()) {
        // Media cannot travel over the back end: the record fails instead of posting a
        // placeholder text.
        if (type != MsgType::Text) {
            // Without the SDK login the sender is the session's user id, not accid(), here and in
            // sendOverHttp.
            MessageInfo info = ownRecord(newClientMsgId(), conversationId, m_session->user().userId,
                                         nextOwnTime());
            info.content = content;
            info.kind = MessageKind::Text;
            info.duration = type == MsgType::Audio ? audioSeconds(content) : 0;
            info.status = msgstatus::kFailed;
            cacheMessage(info);
            m_seams.refreshPreviews();
            qCDebug(lcMessages) << "[Messages] HTTP模式无法发送媒体消息, type:" << int(type);
            return info;
        }
        return sendOverHttp(conversationId, content);
    }

    const QString clientId = newClientMsgId();
    qCDebug(lcMessages).noquote() << "[NimService] 发送消息 clientMsgId:" << clientId
                                  << "type:" << int(type);
    MessageInfo info = ownRecord(clientId, conversationId, accid(), nextOwnTime());
    const int seconds = type == MsgType::Audio ? audioSeconds(content) : 0;
    // The kind of a text is read from its content, so a call record sent as text is held as a
    // call.
    const MessageKind kind =
        type == MsgType::Text ? messagekind::ofText(content) : messagekind::fromSendType(type);
    info.kind = kind;
    switch (kind) {
    case MessageKind::Text:
    case MessageKind::Call:
        info.content = content;
        break;
    // The content given for audio carries only its length, already read above; the row keeps the
    // file's name instead.
    case MessageKind::Audio:
        info.content = fileNameOf(filePath);
        info.duration = seconds;
        break;
    case MessageKind::File:
        // Its name and size survive a restart, its path only in what this machine keeps; a file
        // sent on by its address keeps that address.
        if (!filePath.isEmpty()) {
            info.content = messagekind::ownFileContent(filePath);
            info.localPath = QFileInfo(filePath).absoluteFilePath();
        } else {
            // No local path is set, so a resend has no file to upload and goes by the address in
            // the content.
            info.content = messagekind::travellingAttachment(content);
        }
        break;
    case MessageKind::Image:
        // The picture the user picked, kept on this machine only: a resend after a restart reads
        // it when the copy in the account's folder was not made yet.
        info.content = fileNameOf(filePath);
        if (!filePath.isEmpty())
            info.localPath = QFileInfo(filePath).absoluteFilePath();
        break;
    default:
        info.content = fileNameOf(filePath);
        break;
    }
    info.effect = effect;
    info.replyId = reply.value(QLatin1String("msgId")).toString();
    info.replyFrom = reply.value(QLatin1String("from")).toString();
    info.replyContent = reply.value(QLatin1String("content")).toString();
    info.mentioned = mentions;
    info.isMentionAll = mentionAll;
    // Checked only once the record is complete, so the failed row still shows its content, reply
    // and mentions.
    if (tooLargeToSend(type, filePath)) {
        // Nothing is read or sent: the record fails at once.
        info.status = msgstatus::kFailed;
        cacheMessage(info);
        m_seams.refreshPreviews();
        qCDebug(lcMessages).noquote()
            << "[Messages] 文件超过大小上限, 未发送 clientMsgId:" << clientId;
        return info;
    }
    // Cached before the send is handed over, so the record is there even if the send leaves, and
    // is answered, straight away.
    cacheMessage(info);
    // The two flags tell media from text and pictures from other media. The closure copies all it
    // needs, since it may run long after this call has returned.
    m_ownSends->sendNew(info.sessionId, info.msgId, type != MsgType::Text, type == MsgType::Image,
                        filePath, [this, info, content, type, filePath, reply] {
                            // The content as given goes along beside the record, because the two
                            // differ for media: for audio one is "duration:12", the other the
                            // file's name.
                            submit(info, content, type, filePath, reply);
                        });
    m_seams.refreshPreviews();
    return info;
}

OwnSends *Messages::makeOwnSends()
{
    OwnSendsSeams seams;
    seams.storeOpen = [this] {
        MessageStore *store = m_seams.messageStore();
        return store && store->isOpen();
    };
    seams.handOver = [this] {
        if (MessageStore *store = m_seams.messageStore())
            store->handOver();
    };
    // With no store nothing will ever be reported as kept, so the send goes at once and does not
    // wait for good.
    seams.whenKeptOrFailing = [this](std::function<void()> go) {
        if (MessageStore *store = m_seams.messageStore())
            store->whenKeptOrFailing(std::move(go));
        else
            go();
    };
    seams.copyPicture = [this](const QString &msgId, const QString &filePath,
                               std::function<void()> copied) {
        QThreadPool::globalInstance()->start(
            [pictures = paths::accountImageDir(accid()), msgId, filePath, copied] {
                picturecopies::keepFile(pictures, msgId, filePath);
                copied();
            });
    };
    seams.copyPictureLater = [this](const QString &msgId, const QString &filePath) {
        picturecopies::keepFileLater(paths::accountImageDir(accid()), msgId, filePath);
    };
    return new OwnSends(seams, this);
}

// The client acting now is remembered and set again around the send, which may run later, while
// another one is acting.
void Messages::sendInTurn(const QString &conversationId, std::function<void()> send)
{
    m_ownSends->sendInTurn(conversationId,
                           [send = std::move(send), client = nim::ActingClient::current()] {
                               const nim::ActingClient acting(client);
                               send();
                           });
}

void Messages::sendWaitingNow()
{
    m_ownSends->releaseAll();
}

void Messages::submit(const MessageInfo &info, const QString &content, MsgType type,
                      const QString &filePath, const QJsonObject &reply)
{
    // The session type is looked up when the turn comes, from the conversation rows as they are
    // then.
    const nim::IMMessage msg =
        outgoingMessage(info, accid(), sendSessionType(m_seams.conversationRows(), info.sessionId),
                        content, type, filePath, reply);
    qCDebug(lcMessages) << "[NimService] sendMessage session_type:" << msg.to_type
                        << "isTeam:" << (msg.to_type == nim::kSessionTypeTeam);
    // Must be alive during SendMsg, which is why it is a named local: a temporary would end before
    // the call.
    const nim::ActingClient acting(m_seams.sdkClient());
    nim::Talk::SendMsg(msg);
}

// Sends a held record again under its old id, so the answer settles the same row and no second one
// is made. Without a login it fails even for text; there is no way over HTTP here.
void Messages::resend(const MessageInfo &record, MsgType type, const QString &filePath)
{
    if (!m_seams.sdkLoggedIn() || tooLargeToSend(type, filePath)) {
        failSend(record);
        return;
    }
    qCDebug(lcMessages).noquote() << "[Messages] 重发消息 clientMsgId:" << record.msgId
                                  << "type:" << int(type);
    // Rebuilt from the record, as the object given at the first send is not kept; a record that
    // was no reply sends an empty one.
    QJsonObject reply;
    if (!record.replyId.isEmpty()) {
        reply = {{QStringLiteral("msgId"), record.replyId},
                 {QStringLiteral("from"), record.replyFrom},
                 {QStringLiteral("content"), record.replyContent}};
    }
    if (messagekind::isCustomPayload(record.kind)) {
        // The text the card was sent with is not kept: it goes with the text its row shows.
        m_ownSends->sendInTurn(record.sessionId, [this, record] {
            const nim::ActingClient acting(m_seams.sdkClient());
            nim::Talk::SendMsg(customOutgoing(
                record, sendSessionType(m_seams.conversationRows(), record.sessionId),
                messagekind::textOf(record)));
        });
        return;
    }
    // A media resend's later sends wait behind its upload too.
    const bool upload = type != MsgType::Text && !filePath.isEmpty();
    // The id is passed only for an upload, and the later sends of the conversation are let go when
    // onSdkSendAck reports that id as answered. Text and files without a local path hold nobody
    // up.
    m_ownSends->sendInTurn(
        record.sessionId,
        [this, record, type, filePath, reply] {
            submit(record, record.content, type, filePath, reply);
        },
        upload ? record.msgId : QString());
}

void Messages::failSend(const MessageInfo &record)
{
    setSendStatus(record.sessionId, record.senderId, record.msgId, msgstatus::kFailed);
}

// Returns the record while it is still "sending"; the server's reply later settles it through
// setSendStatus.
MessageInfo Messages::sendOverHttp(const QString &conversationId, const QString &content)
{
    MessageInfo info =
        ownRecord(newClientMsgId(), conversationId, m_session->user().userId, nextOwnTime());
    info.content = content;
    info.kind = messagekind::ofText(content);
    cacheMessage(info);
    m_seams.refreshPreviews();

    const QJsonObject body{{QStringLiteral("msgContent"), content},
                           {QStringLiteral("toAccid"), conversationId},
                           {QStringLiteral("templateId"), 0}};
    // The reply can come after the service is gone. Both closures ask self first, and the reply is
    // released even then.
    QPointer<Messages> self(this);
    requestWithFailover(
        m_backend, QNetworkAccessManager::PostOperation,
        [self] {
            return self ? self->m_backend->buildRequest(QStringLiteral("/friend-msg/send"))
                        : QNetworkRequest();
        },
        QJsonDocument(body).toJson(QJsonDocument::Indented),
        [self, info](QNetworkReply *reply) {
            reply->deleteLater();
            if (!self)
                return;
            // Only a failure of the network ends here. An error the server itself answered with
            // goes on, so that its message can be read and logged.
            if (reply->error() != QNetworkReply::NoError && isNetworkFailure(reply->error())) {
                self->setSendStatus(info.sessionId, info.senderId, info.msgId, msgstatus::kFailed);
                qCDebug(lcMessages).noquote()
                    << "[NimService] 发送消息网络错误:" << reply->errorString();
                return;
            }
            const QByteArray bytes = reply->readAll();
            // A body that is not a JSON object gives an empty one, where "success" reads as false,
            // so the send counts as failed.
            const QJsonObject json = QJsonDocument::fromJson(bytes).object();
            qCDebug(lcMessages).noquote()
                << "[NimService] 发送消息响应:" << restcall::outline(json);
            if (json.value(QLatin1String("success")).toBool()) {
                // The user's own message is not announced as one from the peer.
                self->setSendStatus(info.sessionId, info.senderId, info.msgId, msgstatus::kSent);
                return;
            }
            self->setSendStatus(info.sessionId, info.senderId, info.msgId, msgstatus::kFailed);
            qCDebug(lcMessages).noquote()
                << "[NimService] 发送消息失败:"
                << servertext::logged(json.value(QLatin1String("msg")).toString());
        });
    return info;
}

// The store is written only when the repository held the message and returned it changed. The open
// log and the listeners are told either way, so a row that is shown does not stay "sending".
void Messages::setSendStatus(const QString &conversationId, const QString &senderId,
                             const QString &msgId, const QString &status, const QDateTime &sentAt)
{
    const std::optional<MessageInfo> updated =
        m_repository->setStatus(conversationId, senderId, msgId, status, sentAt);
    MessageStore *store = m_seams.messageStore();
    if (updated && store)
        store->enqueue(*updated);
    if (ChatLog *log = logOf(conversationId))
        log->setStatus(msgId, status);
    emit sendStatusChanged(conversationId, msgId, status);
}

void Messages::sendPlainMessage(const QString &conversationId, const QString &content, MsgType type)
{
    sendNew(conversationId, content, type);
}

void Messages::sendCallRecord(const QString &peerAccid, bool isVideo, int status,
                              int durationSeconds)
{
    if (peerAccid.isEmpty())
        return;
    // A video call with status 2 and 65 seconds becomes "[CALL_RECORD]video|2|65".
    const QString text = QStringLiteral("[CALL_RECORD]%1|%2|%3")
                             .arg(isVideo ? QStringLiteral("video") : QStringLiteral("audio"))
                             .arg(status)
                             .arg(durationSeconds);
    qCDebug(lcMessages).noquote() << "[NimService] 发送通话记录:" << text << "to:" << peerAccid;
    MessageInfo record = sendNew(peerAccid, text, MsgType::Text);
    if (record.msgId.isEmpty())
        return;
    // Announced with the call's length; the held record is a call from the start.
    record.duration = durationSeconds;
    // sendNew emits nothing, so the record is delivered here, as made here: it is announced at
    // once and does not wait for the store.
    deliver(record, Origin::MadeHere);
}

// False means that nothing was made or cached. True means the send was queued; whether it arrived
// is told later by its status.
bool Messages::sendCustomMessage(const QString &conversationId, const QString &payloadJson,
                                 const QString &displayText)
{
    if (conversationId.isEmpty() || payloadJson.isEmpty())
        return false;
    if (!m_seams.sdkLoggedIn()) {
        qCDebug(lcMessages) << "[NimService] sendCustomMessage 失败: SDK未登录";
        return false;
    }
    const int sessionType = sendSessionType(m_seams.conversationRows(), conversationId);
    const QString clientId = newClientMsgId();

    // "sending" until the IM layer answers, as every own send: it may wait behind a picture,
    // and a restart before it left sends it again.
    MessageInfo info = ownRecord(clientId, conversationId, accid(), nextOwnTime());
    info.content = payloadJson;
    info.kind = messagekind::ofCustomPayload(payloadJson);
    // Cached before the send is queued, so that an answer finds it, and before deliver, so that
    // slots do too.
    cacheMessage(info);

    // Built now and copied into the closure, unlike in submit: the session type is the one of this
    // moment, even if the send has to wait.
    const nim::IMMessage msg = customOutgoing(info, sessionType, displayText);
    sendInTurn(conversationId, [msg] { nim::Talk::SendMsg(msg); });

    deliver(info, Origin::MadeHere);
    m_seams.refreshPreviews();
    return true;
}

// Puts a tip into the conversation. The record is cached for the answer to settle, but it is not
// delivered and the previews are not refreshed, as they are for a custom message.
void Messages::sendTipMessage(const QString &conversationId, const QString &text)
{
    if (conversationId.isEmpty() || text.isEmpty())
        return;
    if (!m_seams.sdkLoggedIn()) {
        qCDebug(lcMessages) << "[NimService] SDK未登录，无法发送Tip消息";
        return;
    }
    const QString clientId = newClientMsgId();
    // A team tip goes to the team session, like every other send.
    const std::string tip = nim::Talk::CreateTipMessage(
        utf8(conversationId), sendSessionType(m_seams.conversationRows(), conversationId),
        utf8(clientId), utf8(text), 0);
    qCDebug(lcMessages).noquote() << "[NimService] 发送Tip消息:" << text << "to:" << conversationId;
    MessageInfo info = ownRecord(clientId, conversationId, accid(), nextOwnTime());
    info.content = text;
    info.kind = MessageKind::Tip;
    cacheMessage(info);
    // The tip already carries clientId, the id its record is held under, so it can wait its turn
    // as finished text.
    sendInTurn(conversationId, [tip] { nim::Talk::SendMsg(tip); });
}

QDateTime Messages::nextOwnTime()
{
    return m_ownSends->nextOwnTime();
}

// Memory first, then the store's queue; without a store the message lasts only as long as the
// repository holds it.
void Messages::cacheMessage(const MessageInfo &msg)
{
    m_repository->put(msg);
    if (MessageStore *store = m_seams.messageStore())
        store->enqueue(msg);
}

void Messages::onSdkSendAck(const nim::SendMessageArc &arc)
{
    qCDebug(lcMessages).noquote() << "[NIM SDK] 发送消息回调, code:" << arc.rescode
                                  << " msgId:" << QString::fromStdString(arc.msg_id);
    const QString talkId = QString::fromStdString(arc.talk_id);
    const QString clientId = QString::fromStdString(arc.msg_id);
    const int code = arc.rescode;
    const bool ok = code == nim::kResSuccess;
    // For a room the router's side is told as well; the code then goes on to the ordinary status
    // and queue steps, which do no harm to a room without a held record.
    if (!talkId.isEmpty() && isDecimalDigits(talkId) && teamrouter::isRoomTeam(talkId))
        m_seams.roomSendAnswer(talkId, clientId, ok);
    // A failed send must not stay "sending" for ever.
    const QDateTime sentAt =
        ok && arc.msg_timetag > 0 ? QDateTime::fromMSecsSinceEpoch(arc.msg_timetag) : QDateTime();
    // The server's time is passed only for a success with a stamp above zero; otherwise the time
    // is invalid. The sender is always the own account, as only own sends are answered here.
    setSendStatus(talkId, accid(), clientId, ok ? msgstatus::kSent : msgstatus::kFailed, sentAt);
    // Called for failures too: otherwise the sends waiting behind a failed upload would not be let
    // go by its answer. The status is settled first, so it is in place before the next send
    // leaves.
    m_ownSends->answered(clientId);
    if (ok)
        qCDebug(lcMessages).noquote() << "[NIM SDK] 消息发送成功:" << clientId;
    else
        qCDebug(lcMessages).noquote()
            << "[NIM SDK] 消息发送失败 code:" << code << " talk_id:" << talkId;
}
