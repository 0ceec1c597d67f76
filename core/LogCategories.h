#pragma once

#include <QLoggingCategory>

// One logging category per service, so a run can hear one service alone
// (QT_LOGGING_RULES="nuvarin.*.debug=false;nuvarin.im.messages.debug=true"). All are on by
// default; the log file's lines do not show the category.
Q_DECLARE_LOGGING_CATEGORY(lcBackend)
Q_DECLARE_LOGGING_CATEGORY(lcSession)
Q_DECLARE_LOGGING_CATEGORY(lcAccountApi)
Q_DECLARE_LOGGING_CATEGORY(lcWalletApi)
Q_DECLARE_LOGGING_CATEGORY(lcImLink)
Q_DECLARE_LOGGING_CATEGORY(lcMessages)
Q_DECLARE_LOGGING_CATEGORY(lcConversations)
Q_DECLARE_LOGGING_CATEGORY(lcContacts)
Q_DECLARE_LOGGING_CATEGORY(lcTeams)
Q_DECLARE_LOGGING_CATEGORY(lcCallSignaling)
Q_DECLARE_LOGGING_CATEGORY(lcAiStream)
Q_DECLARE_LOGGING_CATEGORY(lcSummaries)
Q_DECLARE_LOGGING_CATEGORY(lcMemoApi)
