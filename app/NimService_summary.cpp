/*
 * Starts summaries through m_summaries and supplies the two functions that Summaries calls back
 * for its input. One reads a page of history from the SDK and converts it to MessageInfo, the
 * other looks up a sender's name. Progress and results come out as the service's signals.
 */
#include "app/NimService.h"

#include "ai/Summaries.h"
#include "core/GuiThread.h"
#include "im/Messages.h"
#include "platform/nim/MsgLog.h"

// Conversation summaries, answered by Summaries, which reads the history pages and the senders'
// names through this object.

void NimService::wireSummaries()
{
    connect(m_summaries, &Summaries::summaryProgress, this, &NimService::summaryProgress);
    connect(m_summaries, &Summaries::summaryFinished, this, &NimService::summaryFinished);
}

SummariesSeams NimService::summariesSeams()
{
    SummariesSeams seams;
    // Both seams capture this, so they must not be called after the service is gone.
    seams.readHistoryPage = [this](const HistoryPageQuery &query,
                                   const SummariesSeams::PageAnswer &answer) {
        // Without an SDK login it returns false and never calls answer, so the caller must not
        // wait for one.
        if (!sdkLoggedIn)
            return false;
        // The page is converted through self, the service handed in by guiCallback, and not
        // through a captured this, as the SDK's reply comes later.
        auto hop = guiCallback<nim::QueryMsglogResult, int>(
            this, [query, answer](NimService *self, const nim::QueryMsglogResult &page, int code) {
                QList<MessageInfo> messages;
                messages.reserve(int(page.msglogs_.size()));
                for (const nim::IMMessage &message : page.msglogs_)
                    messages.append(
                        self->messages()->historyMessageInfo(message, query.conversationId));
                // A failed query still calls answer, with false as the first argument, so a
                // started page doesn't go unanswered because of an error code.
                answer(code == nim::kResSuccess, messages);
            });
        // Adapts the SDK's four arguments to the two that hop takes, dropping the id and type and
        // putting the page before the code.
        auto reply = [hop](int code, const std::string &, int, const nim::QueryMsglogResult &page) {
            hop(page, code);
        };
        // Bound to a name so that it lives until the lambda returns; a nameless temporary would be
        // gone before the query starts.
        const nim::ActingClient acting(sdkClient);
        const std::string id = query.conversationId.toStdString();
        const int type = query.isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
        if (query.online)
            nim::MsgLog::QueryMsgOnlineAsync(id, type, query.limit, 0, query.beforeMs, 0, false,
                                             false, reply);
        else
            nim::MsgLog::QueryMsgAsync(id, type, query.limit, query.beforeMs, reply);
        // True means the query was started, not that it succeeded; success comes with answer.
        return true;
    };
    // An accid missing from nameCache gives an empty default, and no lookup is started for it.
    seams.nameOf = [this](const QString &accid) { return nameCache.value(accid); };
    return seams;
}

void AiFront::summarizeConversation(const QString &conversationId, bool isTeam, int count,
                                    const QString &peerName)
{
    m_summaries->summarize(conversationId, isTeam, count, peerName);
}

QString AiFront::summaryConversationId() const
{
    return m_summaries->conversationId();
}
