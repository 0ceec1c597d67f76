/*
 * Turns friend records into the rows of the contacts list and into the texts of the detail page
 * and the edit dialog. For the list, groupFriends filters by tab and search, sorts friends into
 * groups by groupKey and orders each group by name; listRows then lays the groups out as headers
 * and friend rows, or adds a notice. Groups and rows refer to friends by position, so they are
 * valid only against the same friend list they were made from. The detail and edit functions take
 * one friend at a time and do not depend on the list path.
 */
#include "mainwindow/ContactRules.h"

#include "core/ServerText.h"

#include <QCollator>
#include <QLocale>
#include <QMap>
#include <QStringEncoder>

#include <algorithm>
#include <limits>

namespace contactrules {

namespace {

// Both ends belong to the range: 0xB0C4 is still A and 0xB0C5 is already B.
struct LetterRange
{
    int from;
    int to;
    char letter;
};

// GB2312 first-level characters are sorted by pinyin, so each initial owns one code range.
// There is no I, U or V; codes between the X and Y ranges match nothing.
constexpr LetterRange kLetterRanges[] = {
    {0xB0A1, 0xB0C4, 'A'}, {0xB0C5, 0xB2C0, 'B'}, {0xB2C1, 0xB4ED, 'C'}, {0xB4EE, 0xB6E9, 'D'},
    {0xB6EA, 0xB7A1, 'E'}, {0xB7A2, 0xB8C0, 'F'}, {0xB8C1, 0xB9FD, 'G'}, {0xB9FE, 0xBBF6, 'H'},
    {0xBBF7, 0xBFA5, 'J'}, {0xBFA6, 0xC0AB, 'K'}, {0xC0AC, 0xC2E7, 'L'}, {0xC2E8, 0xC4C2, 'M'},
    {0xC4C3, 0xC5B5, 'N'}, {0xC5B6, 0xC5BD, 'O'}, {0xC5BE, 0xC6D9, 'P'}, {0xC6DA, 0xC8BA, 'Q'},
    {0xC8BB, 0xC8F5, 'R'}, {0xC8F6, 0xCBF0, 'S'}, {0xCBF1, 0xCDD9, 'T'}, {0xCDDA, 0xCEF3, 'W'},
    {0xCEF4, 0xD188, 'X'}, {0xD1B9, 0xD4D0, 'Y'}, {0xD4D1, 0xD7F9, 'Z'},
};

const QString kOther = QStringLiteral("#");
const QString kNone = QStringLiteral("--");

// The local 8-bit encoding is UTF-8 on Linux, so the GB code is asked for by name.
QString chineseInitial(QChar c)
{
    // A Qt build without this codec gives an invalid encoder; Chinese names then all go under "#".
    QStringEncoder encoder("GB18030");
    if (!encoder.isValid())
        return kOther;
    const QByteArray bytes = encoder.encode(QString(c));
    // Two bytes are read below, so a shorter result has to leave here.
    if (bytes.size() < 2)
        return kOther;
    const auto first = static_cast<unsigned char>(bytes.at(0));
    const auto second = static_cast<unsigned char>(bytes.at(1));
    // Keeps only the area the letter table covers. 张 encodes as D5 C5, passes, and becomes 0xD5C5,
    // which lies in Z's range; a character with a lead byte of 0xD8 or more goes under "#".
    if (first < 0xB0 || first > 0xD7 || second <= 0xA0)
        return kOther;
    return letterOfGbCode(first * 256 + second);
}

QString orNone(const QString &text)
{
    return text.isEmpty() ? kNone : text;
}

} // namespace

QString letterOfGbCode(int code)
{
    // The ranges do not overlap, so the first hit is the only one. 0xD189, just past X, falls
    // through to "#".
    for (const LetterRange &range : kLetterRanges) {
        if (code >= range.from && code <= range.to)
            return QString(QLatin1Char(range.letter));
    }
    return kOther;
}

// Only the first UTF-16 unit counts: "alice" goes under "A", "7up" under "#", and a name starting
// with an emoji outside the basic plane under "#" too, as half a surrogate pair is no letter.
QString groupKey(const QString &name)
{
    if (name.isEmpty())
        return kOther;
    const QChar c = name.at(0);
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
        return chineseInitial(c);
    if (c.unicode() < 0x80)
        return c.isLetter() ? QString(c.toUpper()) : kOther;
    // Full case mapping: ß gives SS, a letter without a capital stays as it is.
    return c.isLetter() ? QString(c).toUpper() : kOther;
}

bool keptByTab(const FriendInfo &info, int tab)
{
    if (tab == RegisteredTab)
        return info.isRegistered;
    if (tab == UnregisteredTab)
        return !info.isRegistered;
    // AllTab and every other value keep the friend.
    return true;
}

bool matchesSearch(const FriendInfo &info, const QString &search,
                   const QSet<QString> &aiPartnerAccids)
{
    // groupFriends calls this only for a non-empty search, so AI partners in the friend list are
    // left out while searching but not otherwise.
    if (aiPartnerAccids.contains(info.accid))
        return false;
    // The username is matched with case, the name and the account without: "wang" finds the name
    // "Wang" but not the username "Wang".
    return info.name.contains(search, Qt::CaseInsensitive) ||
           info.username.contains(search, Qt::CaseSensitive) ||
           info.account.contains(search, Qt::CaseInsensitive);
}

QList<Group> groupFriends(const QList<FriendInfo> &friends, int tab, const QString &search,
                          const QSet<QString> &aiPartnerAccids)
{
    // QMap orders its keys by UTF-16 code units: "#", then A to Z, then other letters.
    QMap<QString, QList<int>> byKey;
    for (int i = 0; i < friends.size(); ++i) {
        const FriendInfo &info = friends.at(i);
        if (!keptByTab(info, tab))
            continue;
        if (!search.isEmpty() && !matchesSearch(info, search, aiPartnerAccids))
            continue;
        // The key is created with its first friend, so no group is ever empty and no header stands
        // alone. The value stored is the position in `friends`, not in the filtered result.
        byKey[groupKey(info.name)].append(i);
    }
    QCollator collator{QLocale(QLocale::Chinese)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<Group> groups;
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        QList<int> rows = it.value();
        // Stable, so friends whose names compare equal keep their order from the friend list.
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return collator.compare(friends.at(a).name, friends.at(b).name) < 0;
        });
        groups.append({it.key(), rows});
    }
    return groups;
}

QString emptyNotice(const QString &search, int tab)
{
    // A search outranks the tab: with text typed, the notice names the text whichever tab is
    // active. AllTab without a search has no notice.
    if (!search.isEmpty())
        return QStringLiteral("未找到与\"%1\"匹配的好友").arg(search);
    if (tab == RegisteredTab)
        return QStringLiteral("没有已注册的用户");
    if (tab == UnregisteredTab)
        return QStringLiteral("没有未注册的用户");
    return QString();
}

// ContactListModel::setRows relies on this to skip equal rows, so a field added to ListRow must be
// compared here or its changes will not reach the view.
bool ListRow::operator==(const ListRow &other) const
{
    return kind == other.kind && text == other.text && friendIndex == other.friendIndex &&
           avatarUrl == other.avatarUrl && initial == other.initial && online == other.online;
}

QList<ListRow> listRows(const QList<FriendInfo> &friends, int tab, const QString &search,
                        const QSet<QString> &aiPartnerAccids,
                        const QHash<QString, QString> &avatarUrls)
{
    // An empty friend list counts as still loading, whatever the tab or the search.
    if (friends.isEmpty())
        return {{ListRow::Notice, QStringLiteral("通讯录加载中...")}};
    QList<ListRow> rows;
    bool anyFriend = false;
    for (const Group &group : groupFriends(friends, tab, search, aiPartnerAccids)) {
        rows.append({ListRow::Header, group.key});
        for (int index : group.rows) {
            const FriendInfo &info = friends.at(index);
            const QString shown = servertext::name(info.name);
            // The fallback text is used for the label only. The initial below is taken from
            // `shown`, so a friend without a name gets "?" and not the first character of "未知".
            ListRow row{ListRow::Friend, shown.isEmpty() ? QStringLiteral("未知") : shown, index};
            // The record's own picture wins; a friend missing from the map as well gets an empty
            // URL and so a letter tile.
            row.avatarUrl = info.avatarUrl.isEmpty() ? avatarUrls.value(info.accid) : info.avatarUrl;
            row.initial = initialOf(shown);
            row.online = info.isOnline;
            rows.append(row);
            anyFriend = true;
        }
    }
    const QString notice = anyFriend ? QString() : emptyNotice(search, tab);
    if (!notice.isEmpty())
        rows.append({ListRow::Notice, notice});
    return rows;
}

int letterTargetRow(int headerRow, int rowCount)
{
    // The header row was remembered when the letter bar was built, and the list may be shorter by
    // now: with 5 rows, 4 is returned as it is and 5 gives -1.
    return headerRow >= 0 && headerRow < rowCount ? headerRow : -1;
}

QString initialOf(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1);
}

DetailTexts detailTexts(const FriendInfo &info, bool isAiPartner)
{
    // Names and numbers come from the back end: shown on one line each.
    const QString name = servertext::name(info.name);
    DetailTexts texts;
    texts.initial = initialOf(name);
    texts.name = name.isEmpty() ? QStringLiteral("未知") : name;
    texts.nickname = QStringLiteral("昵称: ") + orNone(name);
    // An AI partner's number is masked here, while aiPartnerDetailTexts shows the account id.
    texts.account = QStringLiteral("Nuvarin号: ") +
                    (isAiPartner ? QStringLiteral("****") : orNone(servertext::name(info.account)));
    texts.remark = orNone(name);
    texts.tags = kNone;
    texts.moments = orNone(name);
    texts.groups = QStringLiteral("0个");
    texts.source = isAiPartner ? QStringLiteral("AI 助手") : QStringLiteral("通过扫一扫添加");
    return texts;
}

DetailTexts aiPartnerDetailTexts(const QString &accid, const QString &name, const QString &sign)
{
    DetailTexts texts;
    texts.initial = initialOf(name);
    texts.name = name;
    texts.nickname = QStringLiteral("昵称: ") + name;
    texts.account = QStringLiteral("Nuvarin号: ") + servertext::name(accid);
    texts.remark = name;
    texts.tags = QStringLiteral("AI伙伴");
    texts.moments = sign;
    texts.groups = kNone;
    texts.source = QStringLiteral("AI伙伴列表");
    return texts;
}

int editableFriendId(const QString &friendId)
{
    bool ok = false;
    // Parsed as 64 bits so that a number too large for int is seen and refused: "2147483647" is
    // returned, "2147483648" gives 0. Since 0 is refused as an id, it can stand for "not
    // editable".
    const qlonglong id = friendId.toLongLong(&ok, 10);
    if (!ok || id < 1 || id > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(id);
}

EditFields editFields(const FriendInfo &info, const StoredContact &stored)
{
    // Without stored details the friend's name fills both the nickname and the remark, and the
    // phone and e-mail fields start empty.
    if (!stored.known)
        return {info.name, info.name, QString(), QString()};
    // fieldList splits at the comma and trims the space, so joined entries that hold no comma
    // themselves come back as the same list on saving.
    const QString separator = QStringLiteral(", ");
    return {stored.noteName.isEmpty() ? info.name : stored.noteName, stored.remark,
            stored.phones.join(separator), stored.emails.join(separator)};
}

QStringList fieldList(const QString &text)
{
    QStringList list;
    for (const QString &part : text.split(QLatin1Char(','))) {
        // Trimming before the test drops entries of spaces only: "a, ,b," gives "a" and "b".
        const QString entry = part.trimmed();
        if (!entry.isEmpty())
            list.append(entry);
    }
    return list;
}

} // namespace contactrules
