#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

// Which SDK session type (0 one-to-one, 1 team) goes with a conversation id. There are two rules on
// purpose; see each.

// Sending: a listed team row, else any id of decimal digits is a team, even when its row says
// one-to-one. Team ids are digits, and a message must reach a team whose row has not been built yet
// or was built before the team was known.
int sendSessionType(const QList<ConversationInfo> &rows, const QString &conversationId);

// Read marks and unread resets: the row decides; only an id without a row falls back to the digits
// test. Unlike sending, a row marked one-to-one keeps its type even for a digits-only id, so the
// unread count cleared is the one of the conversation the list shows.
int sessionTypeOf(const QList<ConversationInfo> &rows, const QString &conversationId);
