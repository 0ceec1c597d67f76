#pragma once

#include <QString>
#include <QStringList>

// What the chain and check-in cards show, read from the messages' JSON without widgets.
namespace cards {

constexpr int kChainWidth = 220;
constexpr int kChainTitleElide = 168;
constexpr int kChainItemElide = 190;
constexpr int kCheckinWidth = 200;
constexpr int kCheckinSubtitleElide = 128;
constexpr int kColumnSpacing = 2; // between the sender name and the card

// A chain reads "title" and "items" only; an unreadable text is an untitled chain without items.
struct Chain
{
    QString title;     // "接龙" when missing or empty
    QStringList items; // elements that are no strings show as empty lines
};
Chain chainOf(const QString &rawJson);

// "[接龙] title（n条）": what the card's menu hands on as the message's content.
QString chainSummary(const Chain &chain);

// A check-in reads "date" and "note" only.
struct Checkin
{
    QString date;
    QString note;
};
Checkin checkinOf(const QString &rawJson);

// The date, followed by " · " and the note when there is one.
QString checkinSubtitle(const Checkin &checkin);

// A card row's fixed height: the card, plus room for the sender name above a peer's card.
int cardRowHeight(int cardHeight, bool isSelf, const QString &senderName, int rowPreferredHeight);

} // namespace cards
