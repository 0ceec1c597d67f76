#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the global search page shows, without widgets or the service.
namespace searchrules {

// Typing restarts the pause; the search runs once it has passed.
constexpr int kDebounceMs = 300;
// Chat-record rows built at most; the rest are counted in the "more" row.
constexpr int kMaxMessageRows = 30;
constexpr int kPreviewLength = 40;

// The field's text without surrounding white space; empty means "show the conversation list".
QString keyword(const QString &fieldText);

// Rich text: the whole text HTML-escaped, every case-insensitive occurrence of the keyword
// wrapped in the accent span and kept as the text writes it.
QString highlightKeyword(const QString &text, const QString &keyword);

// A piece of a shown text as highlightKeyword cuts it: a match of the keyword (marked), a known
// emoji code outside the matches (its picture's path set), or plain text.
struct MarkedPiece
{
    QString text;
    bool marked = false;
    QString picturePath;
};
QList<MarkedPiece> markedPieces(const QString &text, const QString &keyword);

// The one-line preview of a chat-record result: its hit text (core/SearchText.h), at most
// kPreviewLength characters plus "..."; when the keyword's first match lies past them, the part
// around the match between "..." marks, so that the match shows.
QString messagePreview(const MessageInfo &message, const QString &keyword = QString());

// The teams whose name contains the keyword, ignoring case, in list order.
QList<TeamInfoData> matchingTeams(const QList<TeamInfoData> &teams, const QString &keyword);

// The account, then " · " and the user name when there is one.
QString contactSubtitle(const FriendInfo &info);

// The first character of the name, or the fallback for an empty name.
QString initial(const QString &name, const QString &fallback);

// The accounts whose name cards the page asks to refresh: contacts' IM ids, then the messages'
// conversation ids, without empty ones or duplicates.
QStringList nameCardIds(const QList<FriendInfo> &contacts, const QList<MessageInfo> &messages);

// The three sections' titles and rows for the given result counts. A title is empty where its
// section is left out; emptyText is set only when all three are.
struct Sections
{
    QString contactsTitle;
    QString teamsTitle;
    QString messagesTitle;
    int messageRows = 0;
    QString moreText; // the "more" row under the chat records, empty when all are shown
    QString emptyText;
};
Sections sections(int contacts, int teams, int messages, const QString &keyword);

} // namespace searchrules
