/*
 * Stateless helpers that turn a conversation record into the summary dialog's target, choices and
 * page; the dialog's own id and waiting flag come in as arguments, so a report is judged without
 * any state kept here.
 */
#include "mainwindow/SummaryRules.h"

namespace summaryrules {

namespace {

constexpr int kFixedCounts[] = {50, 100, 200, 300, 500, 1000};

} // namespace

Target targetOf(const ConversationInfo &conv)
{
    Target target;
    target.conversationId = conv.conversationId;
    target.displayName = conv.name.isEmpty() ? conv.conversationId : conv.name;
    target.type = conv.isTeam ? kTeamType : kOneToOneType;
    // A one-to-one conversation's id doubles as the peer's account; a team leaves the field empty.
    if (!conv.isTeam)
        target.peerAccount = conv.conversationId;
    target.unreadCount = conv.unreadCount;
    return target;
}

QList<RangeChoice> rangeChoices(int unreadCount)
{
    QList<RangeChoice> choices;
    // With 7 unread the counts are 7, 50, 100 and on to 1000; with none the list starts at 50.
    if (unreadCount > 0)
        choices.append({QStringLiteral("未读消息（%1 条）").arg(unreadCount), unreadCount});
    for (int count : kFixedCounts)
        choices.append({QStringLiteral("最近 %1 条").arg(count), count});
    return choices;
}

QString memoTitle(const QString &displayName)
{
    return displayName + QStringLiteral(" 聊天总结");
}

Page pageAfterFinished(bool success)
{
    return success ? ResultPage : ErrorPage;
}

bool acceptsReport(const QString &ownConversationId, bool waiting,
                   const QString &reportedConversationId)
{
    return waiting && ownConversationId == reportedConversationId;
}

} // namespace summaryrules
