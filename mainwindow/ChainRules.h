#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The chain and check-in message contents and what their dialogs show, without widgets or the
// service.
namespace chainrules {

// Body text that travels beside each content for clients that do not know the kind.
inline const QString kChainPreview = QStringLiteral("[接龙]");
inline const QString kCheckinPreview = QStringLiteral("[打卡]");
inline const QString kDefaultTitle = QStringLiteral("接龙");

struct Chain
{
    QString title;
    QStringList items;
};

// Compact JSON with the members "items", "title", "type" in that order.
QString chainContent(const QString &title, const QStringList &items);
// Title and items of a chain content; both empty when the text is no JSON object.
Chain parseChain(const QString &json);
// The title as sent: the typed text trimmed, "接龙" when nothing is left.
QString chainTitle(const QString &typed);
// The items with the entry appended under the next position; earlier entries' own numbers are
// not read.
QStringList appendEntry(const QStringList &items, const QString &entry);
// Who starts a chain: the team nickname, else the display name, else the account id.
QString starterName(const QString &teamNick, const QString &displayName, const QString &accid);

// Compact JSON with "date" (yyyy-MM-dd), an empty "note" and "type".
QString checkinContent(const QDate &date);

struct CheckinRow
{
    QString accid;
    QString name;
    QString time;
};

// One row per account, ordered by account id: the earliest time and the last non-empty name of
// its entries ({"accid", "name", "time"}); entries without an account are skipped.
QList<CheckinRow> mergeCheckins(const QVariantList &entries);
// "%1. %2  %3": position from 1, name, time.
QString checkinRowText(int position, const QString &name, const QString &time);

} // namespace chainrules
