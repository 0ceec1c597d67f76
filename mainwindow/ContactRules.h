#pragma once

#include "core/Records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What the contacts list and the friend detail page show, decided without widgets.
namespace contactrules {

// The contacts filter tabs.
enum Tab { AllTab = 0, RegisteredTab = 1, UnregisteredTab = 2 };

// The initial letter of a GB2312 first-level code (first byte * 256 + second byte); "#" for a
// code outside every letter's range.
QString letterOfGbCode(int code);
// The group of a display name: the upper-cased first letter, the pinyin initial of a Chinese
// character, or "#".
QString groupKey(const QString &name);
bool keptByTab(const FriendInfo &info, int tab);
// Whether a friend stays listed while `search` (trimmed, not empty) is typed. AI partners never
// do.
bool matchesSearch(const FriendInfo &info, const QString &search,
                   const QSet<QString> &aiPartnerAccids);

struct Group
{
    QString key;
    QList<int> rows; // positions in the friend list, in display order
};

// The groups to show, headers in key order and friends in Chinese collation order by name.
QList<Group> groupFriends(const QList<FriendInfo> &friends, int tab, const QString &search,
                          const QSet<QString> &aiPartnerAccids);
// The notice of a list without friend rows; empty when the list shows nothing at all.
QString emptyNotice(const QString &search, int tab);

// One row of the contacts list: a group's letter header, a friend, or a notice.
struct ListRow
{
    enum Kind { Header, Friend, Notice };
    Kind kind = Friend;
    QString text;         // the key, the name shown ("未知" for none) or the notice
    int friendIndex = -1; // a friend row's place in the friend list
    QString avatarUrl;
    QString initial;
    bool online = false;

    bool operator==(const ListRow &other) const;
    bool operator!=(const ListRow &other) const { return !(*this == other); }
};
// The rows of the list: "通讯录加载中..." without friends; else each group's header over its
// friends, and the notice when no friend row is left. `avatarUrls` holds the pictures of friends
// whose record has none.
QList<ListRow> listRows(const QList<FriendInfo> &friends, int tab, const QString &search,
                        const QSet<QString> &aiPartnerAccids,
                        const QHash<QString, QString> &avatarUrls);
// The row a letter button scrolls to, or -1 when that row is not in the list.
int letterTargetRow(int headerRow, int rowCount);

// The avatar text of a name: its first character, or "?".
QString initialOf(const QString &name);

struct DetailTexts
{
    QString initial;
    QString name;
    QString nickname;
    QString account;
    QString remark;
    QString tags;
    QString moments;
    QString groups;
    QString source;
};

// The detail page's texts; the name and the account number as one-line labels show them.
DetailTexts detailTexts(const FriendInfo &info, bool isAiPartner);
// The texts of an AI partner shown from the partner list, its name and sign already given their
// fallbacks: the account id as number, the sign in the moments row.
DetailTexts aiPartnerDetailTexts(const QString &accid, const QString &name, const QString &sign);

// The friend id the edit dialog saves under, or 0 when the text is not a positive 32-bit integer.
int editableFriendId(const QString &friendId);

// What the back end stores of a friend, as the details call returns it.
struct StoredContact
{
    bool known = false;
    QString noteName;
    QString remark;
    QStringList phones;
    QStringList emails;
};

struct EditFields
{
    QString nickname;
    QString remark;
    QString phone;
    QString email;
};

// The edit dialog's starting texts: the stored values when the back end gave them, so that a save
// keeps them.
EditFields editFields(const FriendInfo &info, const StoredContact &stored);
// The list a phone or e-mail field saves: its comma-separated entries, trimmed, empty ones left
// out.
QStringList fieldList(const QString &text);

} // namespace contactrules
