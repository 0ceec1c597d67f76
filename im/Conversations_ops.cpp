/*
 * The usual path here is to edit the row in m_conversationList, note its id in
 * m_conversationChanges, then emit conversationListChanged, with a request to the IM layer beside
 * it. Pinning shows at once and is taken back if the request fails, while a delete touches the
 * list only after the IM layer has agreed. Answers that change rows pass through onGui, so the
 * list is edited on the GUI thread. Reading a chat spans three methods: resetUnreadCount sets a
 * mark, holdCountWhileRead keeps unread counts aside, and endReadMark lifts the mark and queues
 * what was kept.
 */
#include "im/Conversations.h"

#include "core/AppText.h"
#include "core/GuiThread.h"
#include "core/LogCategories.h"
#include "im/ConversationPreview.h"
#include "im/SessionType.h"
#include "platform/nim/Session.h"

#include <algorithm>

// Operations on single conversation rows: pin, do-not-disturb, read marks, delete, clear history,
// and names and avatars copied in from name cards.

namespace {

using apptext::boolText;

// Drops the held sessions `match` accepts.
template<typename Match>
void dropSessions(std::vector<nim::SessionData> &sessions, Match match)
{
    // remove_if only moves the kept sessions to the front, in their old order; erase then cuts off
    // the leftover tail.
    sessions.erase(std::remove_if(sessions.begin(), sessions.end(), match), sessions.end());
}

// The pointer leads into the list itself, so it is good only until rows are added, removed or the
// list is replaced. Look the row up again rather than keep it. Null means no row has the id, and
// every caller has to test for that.
ConversationInfo *firstRow(QList<ConversationInfo> &rows, const QString &conversationId)
{
    for (ConversationInfo &row : rows) {
        if (row.conversationId == conversationId)
            return &row;
    }
    return nullptr;
}

// A session operation's answer: only its code reaches the GUI thread.
nim::Session::ChangeCallback onGui(Conversations *conversations,
                                   std::function<void(Conversations *, int code)> fn)
{
    auto hop = guiCallback<int>(conversations, std::move(fn));
    return [hop](int code, const nim::SessionData &, int) { hop(code); };
}

} // namespace

// The row takes the new pin state before the request goes out, so the list reacts without waiting.
// An id without a row is only logged: the request is still sent, because the session type comes
// from isTeam and not from the list.
void Conversations::stickTopConversation(const QString &conversationId, bool stick, bool isTeam)
{
    if (!m_seams.sdkLoggedIn()) {
        qCDebug(lcConversations) << "[NimService] stickTopConversation: SDK未登录";
        return;
    }
    qCDebug(lcConversations).noquote()
        << "[NimService] stickTopConversation:" << conversationId << "stick:" << boolText(stick);
    m_conversationRowsInStep = false;
    if (ConversationInfo *row = firstRow(m_conversationList, conversationId)) {
        row->isStickTop = stick;
        qCDebug(lcConversations) << "[NimService] 已更新本地置顶状态";
    } else {
        qCDebug(lcConversations).noquote() << "[NimService] 未找到会话:" << conversationId;
    }
    m_conversationChanges.note(conversationId);
    emit conversationListChanged();
    qCDebug(lcConversations) << "[NimService] 已发出conversationListChanged信号";
    const int type = isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
    nim::Session::SetTop(
        type, conversationId.toStdString(), stick,
        onGui(this, [conversationId, stick](Conversations *self, int code) {
            if (code == nim::kResSuccess) {
                qCDebug(lcConversations).noquote()
                    << "[NimService] 置顶成功, conversationId:" << conversationId
                    << "stick:" << boolText(stick);
                return;
            }
            qCDebug(lcConversations).noquote()
                << "[NimService] 置顶失败, code:" << code << "conversationId:" << conversationId;
            // Looked up afresh, since the list may have changed while the request was under way
            // and an earlier pointer could dangle. A failed pin (stick true) sets the row to
            // false, a failed unpin sets it to true.
            if (ConversationInfo *row = firstRow(self->m_conversationList, conversationId))
                row->isStickTop = !stick;
            self->m_conversationRowsInStep = false;
            self->m_conversationChanges.note(conversationId);
            emit self->conversationListChanged();
        }));
}

// The row changes even while signed out; only the request needs a login. No callback is passed, so
// a failed request leaves the row as set here. The last argument is unused, as the session type is
// looked up from the list.
void Conversations::setConversationDoNotDisturb(const QString &conversationId, bool muted, bool)
{
    if (ConversationInfo *row = firstRow(m_conversationList, conversationId))
        row->isMuted = muted;
    m_conversationChanges.note(conversationId);
    emit conversationListChanged();
    // The IM layer keeps the flag with the session, so it outlasts the run.
    if (m_seams.sdkLoggedIn())
        nim::Session::SetMute(sessionTypeOf(m_conversationList, conversationId),
                              conversationId.toStdString(), muted, nullptr);
}

void Conversations::markConversationRead(const QString &conversationId)
{
    if (m_seams.sdkLoggedIn()) {
        nim::Session::SetUnreadCountZeroAsync(sessionTypeOf(m_conversationList, conversationId),
                                              conversationId.toStdString(), nullptr);
        // A change heard before reads as the IM layer has it now.
        for (nim::SessionData &changed : m_changedSessions) {
            // Compared by id alone, whatever the session type. A waiting change that still said 3
            // unread would otherwise carry that 3 into the next merge.
            if (changed.id == conversationId.toStdString())
                changed.unread_count = 0;
        }
    }
    if (ConversationInfo *row = firstRow(m_conversationList, conversationId))
        row->unreadCount = 0;
    m_conversationChanges.note(conversationId);
    emit conversationListChanged();
}

// Beyond zeroing the row, this leaves a mark in m_readConversations that stands until endReadMark
// removes it. The mark is set even if the list has no such row.
void Conversations::resetUnreadCount(const QString &conversationId)
{
    // Merges keep the row at 0 until a newer message arrives (see the receive path).
    m_readConversations.insert(conversationId);
    // What was held back is what the user has just read.
    const std::string id = conversationId.toStdString();
    dropSessions(m_countsHeldWhileRead, [&id](const nim::SessionData &s) { return s.id == id; });
    ConversationInfo *row = firstRow(m_conversationList, conversationId);
    // A read row loses its mention mark with the next merge of every session.
    if (row && row->hasMention)
        m_conversationRowsInStep = false;
    // A row already at 0 needs no signal. The request to the IM layer does not depend on this test
    // and goes out either way.
    if (row && row->unreadCount != 0) {
        row->unreadCount = 0;
        m_conversationChanges.note(conversationId);
        emit conversationListChanged();
    }
    nim::Session::SetUnreadCountZeroAsync(
        sessionTypeOf(m_conversationList, conversationId), conversationId.toStdString(),
        [](int code, const nim::SessionData &, int) {
            // The answer is only logged. The lambda captures nothing but the code, so it does not
            // matter whether this object still exists when it runs.
            runOnGuiThread([code] {
                if (code == nim::kResSuccess)
                    qCDebug(lcConversations) << "[NIM SDK] 清零未读数成功";
                else
                    qCDebug(lcConversations) << "[NIM SDK] 清零未读数失败, code:" << code;
            });
        });
}

// Keeps at most one session per id and type, the latest. Counts of 2 and then 5 leave one entry
// with 5; a following 0 leaves none. The caller decides whether the conversation is marked as
// read, as that is not checked here. The argument must not refer into m_countsHeldWhileRead,
// because the old entry is erased before the new one is copied in.
void Conversations::holdCountWhileRead(const nim::SessionData &session)
{
    dropSessions(m_countsHeldWhileRead, [&session](const nim::SessionData &s) {
        return s.id == session.id && s.type == session.type;
    });
    if (session.unread_count > 0)
        m_countsHeldWhileRead.push_back(session);
}

void Conversations::endReadMark(const QString &conversationId)
{
    // remove() returns false when there was no mark, and then nothing is queued. The mark goes
    // before the sessions are queued, so a merge of them no longer finds the conversation marked
    // and can show their counts.
    if (!m_readConversations.remove(conversationId))
        return;
    const std::string id = conversationId.toStdString();
    std::vector<nim::SessionData> held;
    // Copied out before the drop below destroys the entries. Marks are kept by id alone, so
    // sessions of different types that share the id all come out together.
    for (const nim::SessionData &s : m_countsHeldWhileRead) {
        if (s.id == id)
            held.push_back(s);
    }
    dropSessions(m_countsHeldWhileRead, [&id](const nim::SessionData &s) { return s.id == id; });
    for (const nim::SessionData &session : held) {
        // A change still waiting is newer than the session held, and is merged unread anyway.
        const bool waiting = std::any_of(m_changedSessions.cbegin(), m_changedSessions.cend(),
                                         [&session](const nim::SessionData &s) {
                                             // The type counts here, unlike in the mark: a waiting
                                             // team change must not suppress a held one-to-one
                                             // session with the same id. A held session with 4
                                             // unread and no waiting change of its own is queued
                                             // with that 4.
                                             return s.id == session.id && s.type == session.type;
                                         });
        if (!waiting)
            queueChangedSession(session);
    }
}

// Nothing is removed until the IM layer reports success, so a failed delete leaves the list as it
// was and needs no undoing. Each outcome, being signed out included, is reported through
// teamOperationResult.
void Conversations::deleteConversation(const QString &conversationId, bool isTeam)
{
    if (!m_seams.sdkLoggedIn()) {
        emit teamOperationResult(false, QStringLiteral("SDK未登录"));
        return;
    }
    const int type = isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
    nim::Session::DeleteRecentSessionAsync(
        type, conversationId.toStdString(),
        onGui(this, [conversationId](Conversations *self, int code) {
            if (code != nim::kResSuccess) {
                emit self->teamOperationResult(false, QStringLiteral("删除失败: %1").arg(code));
                return;
            }
            self->m_conversationList.removeIf([&conversationId](const ConversationInfo &row) {
                return row.conversationId == conversationId;
            });
            // The IM layer no longer lists it.
            std::vector<nim::SessionData> &changed = self->m_changedSessions;
            // A change left waiting for this id could bring the deleted row back at the next
            // merge.
            changed.erase(std::remove_if(changed.begin(), changed.end(),
                                         [&conversationId](const nim::SessionData &s) {
                                             return s.id == conversationId.toStdString();
                                         }),
                          changed.end());
            self->m_conversationChanges.note(conversationId);
            emit self->conversationListChanged();
            emit self->teamOperationResult(true, QStringLiteral("会话已删除"));
        }));
}

void Conversations::clearChatHistory(const QString &conversationId, bool)
{
    const bool cleared = m_seams.clearMessages(conversationId);
    m_conversationRowsInStep = false;
    // Stays a null QDateTime if no row has the id; otherwise the row's own time is passed on with
    // the empty preview text.
    QDateTime lastTime;
    for (const ConversationInfo &row : std::as_const(m_conversationList)) {
        if (row.conversationId == conversationId)
            lastTime = row.time;
    }
    // The row says the chat is empty, though the SDK still names its last message.
    showPreviewNotice(conversationId, QString(), lastTime);
    if (cleared)
        emit teamOperationResult(true, QStringLiteral("聊天记录已清空"));
    else
        emit teamOperationResult(false, QStringLiteral("聊天记录清空失败"));
}

// An empty name or avatar from the card counts as unknown and leaves the row's value alone. Each
// changed row is noted by its id, but the signal comes once, after the loop: two changed rows out
// of ten give two notes and one signal.
void Conversations::applyUserInfoToConversations()
{
    bool changed = false;
    for (ConversationInfo &row : m_conversationList) {
        if (row.isTeam)
            continue;
        const QString name = m_seams.cardName(row.conversationId);
        bool rowChanged = false;
        if (!name.isEmpty() && name != row.name) {
            row.name = name;
            rowChanged = true;
        }
        const QString avatar = m_seams.cardAvatar(row.conversationId);
        if (!avatar.isEmpty() && avatar != row.avatarUrl) {
            row.avatarUrl = avatar;
            rowChanged = true;
        }
        if (rowChanged)
            m_conversationChanges.note(row.conversationId);
        changed = changed || rowChanged;
    }
    if (!changed)
        return;
    qCDebug(lcConversations) << "[NimService] 用户信息已回填会话列表";
    emit conversationListChanged();
}

void Conversations::restoreStoredPreviews(const QHash<QString, MessageInfo> &lastMessages)
{
    m_conversationRowsInStep = false;
    // Walks the values of the hash; each notice is filed under the message's own sessionId, not
    // under the hash key. Messages that are not recall notices are passed over. No signal is
    // emitted here.
    for (const MessageInfo &last : lastMessages) {
        if (isRecallNotice(last))
            m_previewNotices.insert(last.sessionId, {last.content, last.time});
    }
}

// Notes the change but emits nothing, so the caller has to emit conversationListChanged for the
// new name to be seen. An unknown id is ignored. Unlike the name card path, an empty name is
// written as it is.
void Conversations::renameRow(const QString &conversationId, const QString &name)
{
    const qsizetype index = rowIndexOf(conversationId);
    if (index < 0)
        return;
    m_conversationList[index].name = name;
    m_conversationChanges.note(conversationId);
}

void Conversations::clear()
{
    m_conversationList.clear();
    m_conversationRowKeys.clear();
    m_conversationRowsInStep = false;
    m_changedSessions.clear();
    m_countsHeldWhileRead.clear();
    // Every row has gone, so the change is noted for the whole list instead of id by id. No signal
    // follows from here; announcing the empty list is left to the caller.
    m_conversationChanges.noteAll();
    m_previewNotices.clear();
}
