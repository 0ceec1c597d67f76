/*
 * Chooses the SDK session type for a conversation id from the listed rows, with a digits test to
 * fall back on. Both functions read the first row that bears the id and differ only when that row
 * is no team: sending still tries the digits, the other rule takes the row at its word.
 */
#include "im/SessionType.h"

#include "im/MessageConvert.h"
#include "platform/nim/Types.h"

namespace {

// The pointer reaches into the caller's list, so it holds only while that list is unchanged.
const ConversationInfo *firstRow(const QList<ConversationInfo> &rows, const QString &conversationId)
{
    for (const ConversationInfo &row : rows) {
        if (row.conversationId == conversationId)
            return &row;
    }
    return nullptr;
}

int byDigits(const QString &conversationId)
{
    return !conversationId.isEmpty() && isDecimalDigits(conversationId) ? nim::kSessionTypeTeam
                                                                        : nim::kSessionTypeP2P;
}

} // namespace

int sendSessionType(const QList<ConversationInfo> &rows, const QString &conversationId)
{
    const ConversationInfo *row = firstRow(rows, conversationId);
    if (row && row->isTeam)
        return nim::kSessionTypeTeam;
    // Id "12345" with a one-to-one row comes out as a team here, but as one-to-one in
    // sessionTypeOf().
    return byDigits(conversationId);
}

int sessionTypeOf(const QList<ConversationInfo> &rows, const QString &conversationId)
{
    if (const ConversationInfo *row = firstRow(rows, conversationId))
        return row->isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
    return byDigits(conversationId);
}
