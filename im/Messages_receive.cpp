/*
 * Takes messages and recalls from the SDK into the repository, the store and the signals. A
 * received message is routed, converted, checked against what the user removed and what is already
 * held, cached, then delivered; one of a team not yet known waits and later runs the same path
 * from the start. The signal for a new message waits until the store calls its row new:
 * m_unannounced holds the records meanwhile, and m_announcer works through marking, announcing and
 * forgetting in small steps. Recalls turn the held message into a notice, or remove it where none
 * is held.
 */
#include "im/Messages.h"

#include "core/AppText.h"
#include "core/GuiThread.h"
#include "core/LogCategories.h"
#include "core/MessageKind.h"
#include "core/ServerText.h"
#include "core/SlicedBuild.h"
#include "im/ChatLog.h"
#include "im/ConversationPreview.h"
#include "im/MessageConvert.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/TeamRouter.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Talk.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace {

const QString kCallInviteMark = QStringLiteral("[CALL_INVITE]");

// A line for each message received: off unless asked for ("nuvarin.im.received.debug=true"), so
// a burst of thousands does not format and write them on the GUI thread.
Q_LOGGING_CATEGORY(lcReceived, "nuvarin.im.received", QtInfoMsg)

using apptext::text;

} // namespace

// The body is decoded once here and travels beside the message, through the holding for an unknown
// team too.
void Messages::onSdkMessageReceived(const nim::IMMessage &message)
{
    onSdkMessageReceived(message, text(message.msg_body));
}

void Messages::onSdkMessageReceived(const nim::IMMessage &message, const QString &body)
{
    if (lcReceived().isDebugEnabled()) {
        qCDebug(lcReceived).noquote()
            << "[NIM SDK] 收到消息 from:" << text(message.from_id) << " type:" << message.msg_type
            << " client_msg_id:" << text(message.client_msg_id) << " length:" << body.size()
            << " content:" << servertext::logged(body, servertext::kLoggedMessageChars);
    }
    handleMessageReceived(message, body);
}

void Messages::handleMessageReceived(const nim::IMMessage &message, const QString &body)
{
    const QString from = text(message.from_id);
    const QString to = text(message.to_accid);
    const QString msgId = text(message.client_msg_id);
    const bool isSelf = message.from_id == accid().toStdString();
    const bool isTeam = message.to_type == nim::kSessionTypeTeam;

    // A team id that is empty or not all digits is never looked up; its message goes on as an
    // ordinary one.
    if (isTeam && !to.isEmpty() && isDecimalDigits(to)) {
        const TeamKind kind = m_seams.teamKind(to);
        if (kind == TeamKind::Unknown) {
            qCDebug(lcMessages).noquote()
                << "[NIM] team msg held until the team is known, team=" + to;
            // The message and body are copied into the closure, as the references end with this
            // call. releaseTeamMessages runs it, and the kind is then asked again.
            m_heldTeamMessages[to].append(
                [this, message, body] { handleMessageReceived(message, body); });
            return;
        }
        const bool routed = kind == TeamKind::Room;
        qCDebug(lcMessages).noquote()
            << "[NIM] team msg recv team=" + to << "from=" + from << "routed=" << routed;
        // Room messages end here: others' go to the router, own ones are dropped, and neither kind
        // is cached, stored or announced.
        if (routed) {
            if (!isSelf)
                teamrouter::roomMessage(IntranetRawMsg::fromImMessage(message, to));
            return;
        }
    }
    if (message.to_type == nim::kSessionTypeP2P && !isSelf) {
        const QString relay = serverExtensionText(message);
        // The text test is a cheap filter before the router, which decides: when relayMessage
        // returns false the message goes on as an ordinary one.
        if (relay.contains(QLatin1String("\"intranet\"")) && teamrouter::relayMessage(from, relay))
            return;
    }
    MessageInfo info;
    info.msgId = msgId;
    // Both directions of a chat share one session: from "a" to "me" is filed under "a", and from
    // "me" to "a" also under "a". A team message is filed under the team, whoever sent it.
    info.sessionId = (isTeam || isSelf) ? to : from;
    info.senderId = from;
    info.receiverId = to;
    info.isSelf = isSelf;
    info.time = QDateTime::fromMSecsSinceEpoch(message.time);
    info.status = statusFromServer(message, isSelf);
    // The session and time are set by now, which removedByUser needs: it finds the clear mark by
    // session and compares it with the time.
    fillMessageInfoFromSDK(message, body, info);
    // Neither held, shown, announced nor stored; its push is acknowledged as any other's.
    if (removedByUser(info)) {
        qCDebug(lcMessages).noquote() << "[NimService] 用户已删除或清空的消息, 不再收下:" << msgId;
        return;
    }
    // Ids are chosen by senders: another sender's message under a held id is kept apart.
    if (m_repository->isKnown(info)) {
        qCDebug(lcMessages).noquote() << "[NimService] 消息已存在，跳过重复添加:" << msgId;
        return;
    }
    // Cached before any signal goes out, so a slot that asks the repository finds the message
    // there.
    cacheMessage(info);
    // A newer message ends the local read mark: the SDK's count holds again from the next merge.
    if (!isSelf)
        m_seams.peerMessageArrived(info.sessionId);
    if (!isSelf && !from.isEmpty())
        m_seams.fetchNameCards(QStringList{from});
    // The content was logged once, cut, when the message came in.
    qCDebug(lcReceived).noquote() << "[NimService] emit messageReceived convId:" << info.sessionId
                                  << "type:" << messagekind::name(info.kind)
                                  << "isSelf:" << (isSelf ? "true" : "false");

    // An invite such as "[CALL_INVITE]ch7|video|x|Ann" gives channel "ch7", type "video" and
    // caller "Ann"; the third part is not read. With three parts the caller's name stays empty,
    // and with fewer the message is delivered as an ordinary one. A proper invite is cached but
    // returns before deliver, so it is neither told as received nor announced as new.
    if (!isSelf && info.content.startsWith(kCallInviteMark)) {
        const QStringList parts = info.content.mid(kCallInviteMark.size()).split(QLatin1Char('|'));
        if (parts.size() >= 3) {
            const QString channel = parts.at(0);
            const QString callType = parts.at(1);
            const QString callerName = parts.size() >= 4 ? parts.at(3) : QString();
            qCDebug(lcMessages).noquote()
                << "[NimService] 收到通话邀请 channel:" << channel << "type:" << callType;
            emit callInviteReceived(channel, callType, from, callerName);
            return;
        }
    }
    deliver(info, Origin::Received);
}

bool Messages::removedByUser(const MessageInfo &record)
{
    MessageStore *store = m_seams.messageStore();
    if (store && store->deletedByUser(record))
        return true;
    // As the history pages leave out what the clear took.
    const QDateTime cleared = clearedUpTo(record.sessionId);
    // The mark itself counts as cleared: a message timed exactly at it is left out, one a
    // millisecond later is taken. With no clear the mark is invalid and nothing is left out.
    return cleared.isValid() && record.time <= cleared;
}

// received goes out at once for each record; newMessageArrived may follow much later, or not at
// all when the store does not call the row new.
void Messages::deliver(const MessageInfo &record, Origin origin)
{
    emit received(record);
    announceWhenNew(record, origin);
}

// Decides whether the record is announced now or waits for the store. A waiting record leaves
// m_unannounced in one of three ways: announced as fresh, forgotten once kept without being called
// fresh, or dropped with all the others.
void Messages::announceWhenNew(const MessageInfo &message, Origin origin)
{
    // An own record made here is new by its making.
    if (origin == Origin::MadeHere) {
        emit newMessageArrived(message);
        return;
    }
    MessageStore *store = m_seams.messageStore();
    // A store that keeps nothing tells nothing: the message is new to this run.
    if (!store || (!store->isOpen() && !store->isMoving())) {
        emit newMessageArrived(message);
        return;
    }
    // The connection follows the store in use and is made once for each, so a batch is not marked
    // twice and an earlier store no longer speaks here.
    if (store != m_heardStore) {
        if (m_heardStore)
            disconnect(m_heardStore, &MessageStore::freshRowsWritten, this,
                       &Messages::announceFresh);
        m_heardStore = store;
        connect(store, &MessageStore::freshRowsWritten, this, &Messages::announceFresh);
    }
    // The same key the store names its fresh rows by, so announceFresh can find the record again.
    const QString key = MessageStore::rowKey(message);
    // Handed on again after the store called it new: announced once, as it is.
    const auto held = m_unannounced.constFind(key);
    if (held != m_unannounced.constEnd() && held->fresh)
        return;
    // Orders only grow. A record handed on again before it is fresh replaces its entry under a
    // higher order, say 8 after 5; the note for 5 in m_arrivalOrder then no longer matches, so
    // keeping up to 5 does not forget the newer entry.
    const quint64 order = ++m_arrivals;
    m_unannounced.insert(key, {order, message});
    m_arrivalOrder.emplace_back(order, key);
    // The store tells the new rows of a batch before it calls the batch kept.
    store->whenKept([self = QPointer<Messages>(this), order] {
        if (self)
            self->keptUpTo(order);
    });
}

// Marks the rows the store calls new and queues their announcing. The open forgetting step is
// closed first, so that a later keptUpTo queues one behind these marks; if it only raised the
// bound of an earlier step, that step would run first and forget rows about to be marked.
void Messages::announceFresh(const QStringList &rowKeys)
{
    // A burst's batch is thousands of rows: they are marked a few at a time, each few within the
    // frame's budget, none in the turn that tells them; the batch is announced once all are.
    m_openKeep.reset();
    // The keys are captured by value, as the steps run after the signal has returned. With 5 keys
    // and 2 a step, the steps start at 0, 2 and 4, and the last one ends at 5.
    for (qsizetype from = 0; from < rowKeys.size(); from += kFreshPerStep)
        m_announcer->add([this, rowKeys, from] {
            const qsizetype to = std::min(rowKeys.size(), from + kFreshPerStep);
            for (qsizetype i = from; i < to; ++i) {
                const auto held = m_unannounced.find(rowKeys.at(i));
                // Keys without an entry are rows that did not wait here, or were dropped since; a
                // row already marked is not queued a second time.
                if (held == m_unannounced.end() || held->fresh)
                    continue;
                held->fresh = true;
                // Sorted by arrival, not by the store's row order, which is what lets announceNext
                // take the first entry each time.
                m_freshOrder.emplace(held->order, rowKeys.at(i));
            }
        });
    m_announcer->add([this] { announceNext(); });
    m_announcer->resume();
}

void Messages::announceNext()
{
    // A batch's rows come in the order of their times; they are announced in the order they
    // came, one a step, so the budget is asked after each.
    while (!m_freshOrder.empty()) {
        const auto first = m_freshOrder.begin();
        const quint64 order = first->first;
        const auto held = m_unannounced.find(first->second);
        m_freshOrder.erase(first);
        // The entry has gone, or the key now belongs to a later arrival; the loop passes on to the
        // next without ending the step.
        if (held == m_unannounced.end() || held->order != order)
            continue;
        // The record is moved out, its entry erased and the next step queued before the signal. A
        // slot may then change these maps or call dropUnannounced, which cancels that next step
        // too, and nothing here is touched afterwards.
        const MessageInfo message = std::move(held->message);
        m_unannounced.erase(held);
        if (!m_freshOrder.empty())
            m_announcer->add([this] { announceNext(); });
        emit newMessageArrived(message);
        return;
    }
}

// The store has kept everything up to this order, so whatever is not fresh by then was not new and
// can be forgotten.
void Messages::keptUpTo(quint64 order)
{
    // Forgotten behind the marks queued before, so a batch's new rows are marked first; the rows
    // of one batch share one step.
    if (m_openKeep) {
        *m_openKeep = std::max(*m_openKeep, order);
        return;
    }
    // Shared, so the bound can still rise while the step waits: orders 7, 8 and 9 kept before it
    // runs make one step that forgets up to 9.
    const auto upTo = std::make_shared<quint64>(order);
    m_openKeep = upTo;
    // Only the step that is still the open one closes it: announceFresh may have closed it already
    // and a later keep opened another, which must stay open.
    m_announcer->add([this, upTo] {
        if (m_openKeep == upTo)
            m_openKeep.reset();
        forgetUnannounced(*upTo);
    });
    m_announcer->resume();
}

// Forgets from the front, where the lowest orders are, and stops at the first one above the bound.
// Each step takes at most kFreshPerStep entries, then queues itself again with the same bound.
void Messages::forgetUnannounced(quint64 order)
{
    for (int n = 0; n < kFreshPerStep; ++n) {
        if (m_arrivalOrder.empty() || m_arrivalOrder.front().first > order)
            return;
        const auto [arrived, key] = std::move(m_arrivalOrder.front());
        m_arrivalOrder.pop_front();
        const auto held = m_unannounced.constFind(key);
        // Fresh entries are left for announceNext, and a replaced entry is left for the note of
        // its later arrival; only the note at the front is used up.
        if (held != m_unannounced.constEnd() && held->order == arrived && !held->fresh)
            m_unannounced.erase(held);
    }
    m_announcer->add([this, order] { forgetUnannounced(order); });
}

void Messages::dropUnannounced()
{
    // The queued steps go first, then the records they would have worked on. m_arrivals is not set
    // back, so a late answer from the store carries a low order and cannot forget what arrives
    // afterwards.
    m_announcer->cancel();
    // Its step was just cancelled. Left open, it would take in each later keptUpTo with no step
    // left to do the forgetting.
    m_openKeep.reset();
    m_freshOrder.clear();
    // Their pushes stay unacknowledged: the IM server hands them on again.
    m_unannounced.clear();
    m_arrivalOrder.clear();
    // Held messages and the callers waiting in m_afterHeld are dropped without being run.
    m_heldTeamMessages.clear();
    m_afterHeld.clear();
}

void Messages::releaseTeamMessages(const QString &teamId)
{
    // Taken out of the map before they run: if the team is still unknown, handleMessageReceived
    // holds the message again in a new list, not in the one being walked.
    const QList<std::function<void()>> held = m_heldTeamMessages.take(teamId);
    for (const std::function<void()> &again : held)
        again();
    // The waiting callers go only when no team has held messages left, including those held again
    // just now.
    if (!m_heldTeamMessages.isEmpty())
        return;
    // Swapped out first, so a caller that registers again while it runs does not change the list
    // being walked.
    const QList<std::function<void()>> waiting = std::exchange(m_afterHeld, {});
    for (const std::function<void()> &go : waiting)
        go();
}

void Messages::afterHeldMessages(std::function<void()> go)
{
    if (m_heldTeamMessages.isEmpty())
        go();
    else
        m_afterHeld.append(std::move(go));
}

void Messages::removeMessageCopies(const QString &conversationId, const QString &msgId)
{
    m_repository->remove(conversationId, msgId);
    if (ChatLog *log = logOf(conversationId))
        log->forget(msgId);
    // The row's preview and mention mark come from the held messages.
    m_seams.rowsOutOfStep();
    if (MessageStore *store = m_seams.messageStore())
        store->deleteMessage(conversationId, msgId);
}

// Puts a notice in the place of the recalled message. The sender is part of each lookup, since two
// senders can use the same id and only the recalled one's message may change.
void Messages::keepRecallNotice(const QString &conversationId, const QString &senderId,
                                const QString &msgId, const QString &notice)
{
    const MessageInfo recalled = m_repository->find(conversationId, senderId, msgId);
    // Nothing is held to build a notice from, so the message is removed from memory and store and
    // no notice is left.
    if (recalled.msgId.isEmpty()) {
        m_repository->remove(conversationId, senderId, msgId);
        m_seams.rowsOutOfStep();
        if (MessageStore *store = m_seams.messageStore())
            store->deleteMessage(conversationId, senderId, msgId);
        return;
    }
    const MessageInfo kept = recallNoticeFor(recalled, notice);
    m_seams.rowsOutOfStep();
    m_repository->replace(conversationId, senderId, msgId, kept);
    if (MessageStore *store = m_seams.messageStore())
        store->enqueue(kept);
    // Given the time of the recalled message, not of the recall, so the receiver can tell which
    // message of the conversation it was.
    m_seams.messageRecalled(conversationId, recalled.time, notice);
}

// Asks the server to recall a message. Every early exit answers with a failed messageRecalled, so
// whoever asked is not left waiting.
void Messages::recallMessage(const QString &conversationId, const QString &msgId, bool isTeam)
{
    if (!m_seams.sdkLoggedIn()) {
        emit messageRecalled(conversationId, msgId, false);
        return;
    }
    // The user's own message under the id comes first; only without one is the conversation's
    // cached message taken, which lets a message from another sender be recalled.
    MessageInfo found = m_repository->find(conversationId, accid(), msgId);
    if (found.msgId.isEmpty())
        found = cachedMessage(conversationId, msgId);
    if (found.msgId.isEmpty()) {
        emit messageRecalled(conversationId, msgId, false);
        return;
    }
    nim::IMMessage msg;
    msg.to_type = isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
    msg.to_accid = conversationId.toStdString();
    // A record without a sender is taken as the user's own.
    msg.from_id = (found.senderId.isEmpty() ? accid() : found.senderId).toStdString();
    msg.client_msg_id = msgId.toStdString();
    msg.time = found.time.toMSecsSinceEpoch();
    nim::Talk::RecallMsg(
        msg, std::string(),
        [answer = guiCallback<int>(this, [conversationId, sender = found.senderId,
                                          msgId](Messages *service, int code) {
             // The notice is in place before the signal, so a slot that reads the messages sees
             // it. On failure the message stays as it was.
             const bool success = code == nim::kResSuccess;
             if (success)
                 service->keepRecallNotice(conversationId, sender, msgId,
                                           recallPreview(true, QString()));
             qCDebug(lcMessages).noquote()
                 << "[NimService] 撤回消息" +
                        QString(success ? QStringLiteral("成功") : QStringLiteral("失败"))
                 << msgId;
             emit service->messageRecalled(conversationId, msgId, success);
         })](int code, const std::list<nim::RecallMsgNotify> &) { answer(code); });
}

void Messages::onSdkRecallNotify(int, const std::list<nim::RecallMsgNotify> &notices,
                                 const std::function<Messages *()> &receiver)
{
    // Each notice is copied, as the list belongs to the SDK's call, and hops to the GUI thread on
    // its own; the receiver is asked for again each time.
    for (const nim::RecallMsgNotify &notice : notices) {
        const nim::RecallMsgNotify copy = notice;
        guiCallback<>(receiver(),
                      [copy](Messages *messages) { messages->handleRecallNotice(copy); })();
    }
}

// A sender may recall their own message; in a team, its owner and managers may recall others' too.
// A notice that names no operator counts as the sender's.
bool Messages::mayRecall(const nim::RecallMsgNotify &notice) const
{
    const QString sender = text(notice.from_id);
    const QString actor = notice.operator_id.empty() ? sender : text(notice.operator_id);
    // Tested before the comparison below: with sender and operator both empty, the two would be
    // equal and the recall allowed.
    if (sender.isEmpty())
        return false;
    if (actor == sender)
        return true;
    if (notice.session_type != nim::kSessionTypeTeam)
        return false;
    const int role = m_seams.teamMemberType(text(notice.to_id), actor);
    return role == nim::kTeamMemberOwner || role == nim::kTeamMemberManager;
}

void Messages::handleRecallNotice(const nim::RecallMsgNotify &notice)
{
    // For a recall asked here, the answer in recallMessage writes the notice.
    if (text(notice.operator_id) == accid())
        return;
    const QString sender = text(notice.from_id);
    // The conversation is the team for a team notice and the receiver for the user's own message;
    // otherwise it is the sender, who is the peer.
    const bool towardPeer = notice.session_type == nim::kSessionTypeTeam || sender == accid();
    const QString conversationId = towardPeer ? text(notice.to_id) : sender;
    const QString msgId = text(notice.msg_id);
    if (msgId.isEmpty())
        return;
    if (!mayRecall(notice)) {
        qCDebug(lcMessages).noquote()
            << "[Messages] 撤回通知无效，操作者不是发送者:" << msgId << "conv:" << conversationId
            << "operator:" << text(notice.operator_id);
        return;
    }
    // The chat shows another sender's message under the id: the notice must not take its place.
    const bool shownForAnother =
        m_repository->find(conversationId, sender, msgId).msgId.isEmpty() &&
        !cachedMessage(conversationId, msgId).msgId.isEmpty();
    // Comes after shownForAnother is worked out, because it changes what the repository holds
    // under the id.
    keepRecallNotice(conversationId, sender, msgId, recallPreview(false, text(notice.from_nick)));
    qCDebug(lcMessages).noquote() << "[NimService] 收到撤回通知 conv:" << conversationId
                                  << "msgId:" << msgId;
    if (!shownForAnother)
        emit remoteMessageRecalled(conversationId, msgId, text(notice.from_nick), sender);
}

// The copies here go at once, without waiting for the SDK's answer, which is only logged. Without
// a login nothing is deleted anywhere.
void Messages::deleteMessage(const QString &conversationId, const QString &msgId, bool isTeam)
{
    if (!m_seams.sdkLoggedIn())
        return;
    nim::MsgLog::DeleteAsync(conversationId.toStdString(),
                             isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P,
                             msgId.toStdString(), [](int code, const std::string &) {
                                 runOnGuiThread([code] {
                                     if (code == nim::kResSuccess)
                                         qCDebug(lcMessages) << "[NimService] 删除消息成功";
                                     else
                                         qCDebug(lcMessages)
                                             << "[NimService] 删除消息失败, code:" << code;
                                 });
                             });
    removeMessageCopies(conversationId, msgId);
}
