#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

// What the conversation summary dialog offers and which service reports it takes.
namespace summaryrules {

enum Page { RangePage = 0, ProgressPage = 1, ResultPage = 2, ErrorPage = 3 };

constexpr int kTeamType = 1;
constexpr int kOneToOneType = 0;

struct Target
{
    QString conversationId;
    QString displayName;
    int type = kOneToOneType;
    QString peerAccount; // empty for a team
    int unreadCount = 0;
};

struct RangeChoice
{
    QString label;
    int count = 0;
};

Target targetOf(const ConversationInfo &conv);
// The unread choice first when there is any, then the fixed sizes from small to large.
QList<RangeChoice> rangeChoices(int unreadCount);
QString memoTitle(const QString &displayName);
Page pageAfterFinished(bool success);
// A dialog takes a progress text or a result only while it waits for its own conversation's job.
bool acceptsReport(const QString &ownConversationId, bool waiting,
                   const QString &reportedConversationId);

} // namespace summaryrules
