#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What the AI partner page shows, decided without widgets: its tabs from the type dictionary, the
// list request of a tab, and the cards of a list reply.
namespace aipartners {

inline constexpr int kCardWidth = 260;
inline constexpr int kCardHeight = 68;
inline constexpr int kMaxPills = 3;
// The type of the first tab, which lists the partners of every type.
inline constexpr char kAllType[] = "all";
inline constexpr char kDefaultType[] = "ai_user";

// The partner type asked for: "ai_user" when empty.
QString normalType(const QString &type);

// The page title and the text of a list without partners, by partner type.
struct TypeTexts
{
    QString title;
    QString emptyList;
};
TypeTexts typeTexts(const QString &type);

// A tab of the dictionary: its title, the type value its list asks for, its place.
struct Tab
{
    QString label;
    QString value;
    int order = 0;
};
// The order of a dictionary entry: the first of "dictSort", "sort", "sortOrder", "orderNum" that
// holds a number or a base-10 integer text, else "dictValue" read as an integer, else last.
int entryOrder(const QJsonObject &entry);
// The tabs after "全部" of a dictionary reply body for the partner type: entries of that type
// with a label and a value, by order, equal orders in the dictionary's order.
QList<Tab> tabsFromDictionary(const QByteArray &body, const QString &type);

// The path of a tab's list request: the type and an empty keyword as query, except for "all".
QString listPath(const QString &tabType);

// A partner of a list reply.
struct Partner
{
    QString accid;
    QString name; // "noteName", else "nickName", else "username"; may be empty
    QString sign;
    QString icon;
    QString tags; // comma-separated words
};
// The partners of a list reply's "data": every group in key order, each account once; partners
// without an account id are left out.
QList<Partner> partnersFromData(const QJsonObject &data);

// Puts the partners in a uniformly random order. One generator serves the process, seeded from
// the system's random source on first use unless a test seeded it.
void shuffle(QList<Partner> &partners);
// Tests only: the generator starts over from this seed.
void setShuffleSeed(unsigned int seed);

// What the n-th card of a list (counting from 0) shows.
struct Card
{
    QString name;      // one line, cut; may be empty
    QString letter;    // the name's first character, "?" without a name
    QString colour;    // the tile's colour, taken in turn
    QStringList pills; // the first tags
    QString more;      // "+N" for the tags beyond the pills; empty when none
    QString sign;      // shown without tags; "智能AI助手" when the partner has none
};
Card cardFor(const Partner &partner, int index);

// The name and sign the detail page shows for a partner: "AI助手" and "智能AI助手" when empty.
QString shownName(const QString &name);
QString shownSign(const QString &sign);

} // namespace aipartners
