/*
 * Pure functions that decide the room page's texts, sizes and positions from plain values. The
 * caller passes in the current time, font measurements and counts, so results depend on the
 * arguments and, for separators, on the local time zone. textBubbleSize relies on textLines, and
 * both use the same width limit for own and other rows.
 */
#include "lanroom/RoomRules.h"

#include <QStringList>

namespace roomrules {

namespace {

const char *const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

} // namespace

bool needsSeparator(qint64 previousMs, qint64 msgMs)
{
    // A gap of exactly 300000 ms gets no separator, 300001 does.
    return previousMs < 1 || msgMs - previousMs > kSeparatorGapMs;
}

QString separatorText(qint64 msgMs, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(msgMs).toLocalTime();
    const QDate day = at.date();
    const QDate today = now.toLocalTime().date();
    const QString hm = at.toString(QStringLiteral("HH:mm"));
    if (day == today)
        return hm;
    if (day == today.addDays(-1))
        return QStringLiteral("昨天 ") + hm;
    // Today and yesterday are already handled, so two to seven days back fall through to the
    // weekday name. Older days show the date, with the year only when it differs from today's.
    if (day.daysTo(today) > 7) {
        const QString date = day.year() == today.year() ? day.toString(QStringLiteral("MM-dd"))
                                                         : day.toString(QStringLiteral("yyyy-MM-dd"));
        return date + QLatin1Char(' ') + hm;
    }
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the - 1 for the array.
    return QString::fromUtf8(kWeekdays[day.dayOfWeek() - 1]) + QLatin1Char(' ') + hm;
}

QString rowName(const QString &nick, bool mine)
{
    if (!nick.isEmpty())
        return nick;
    return mine ? QStringLiteral("我") : QStringLiteral("?");
}

QString avatarLetter(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // A letter outside the basic plane takes two code units.
    return name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
}

bool showsNameLine(const QString &name, bool mine)
{
    return !(mine && name == QStringLiteral("我"));
}

int textLines(int advance, bool mine)
{
    const int limit = mine ? kOwnTextLimit : kOtherTextLimit;
    // Division rounded up: an own paragraph of 700 px gives (700 + 331) / 332 = 3 lines. An
    // advance of 0 counts as one line, so blank paragraphs keep their height.
    return advance <= limit ? 1 : (advance + limit - 1) / limit;
}

QSize textBubbleSize(const QList<int> &paragraphAdvances, int fontHeight, int leading, bool mine)
{
    const int limit = mine ? kOwnTextLimit : kOtherTextLimit;
    int widest = 0;
    int lines = 0;
    for (int advance : paragraphAdvances) {
        widest = qMax(widest, qMin(advance, limit));
        lines += textLines(advance, mine);
    }
    // An empty list still gets the height of one line.
    lines = qMax(lines, 1);
    // Own advances of 100 and 700 with height 16 and leading 2 give 332 + 28 = 360 by 4 * 16 + 3 *
    // 2 + 18 = 88. At their limits both sides reach the same 360.
    return QSize(widest + (mine ? 28 : 30), lines * fontHeight + (lines - 1) * leading + 18);
}

QSize pictureBox(const QSize &picture)
{
    if (picture.isEmpty())
        return QSize();
    // Each side is capped alone, then the picture is fitted into the box: 480 × 320 gives a box of
    // 240 × 320 and a result of 240 × 160. A smaller picture is its own box and is not enlarged.
    const QSize box(qMin(picture.width(), kPictureMaxWidth),
                    qMin(picture.height(), kPictureMaxHeight));
    return picture.scaled(box, Qt::KeepAspectRatio);
}

QString statusText(bool hasAccount, bool running, int teamMembers, int lanPeers)
{
    if (!hasAccount)
        return QStringLiteral("需登录账号");
    if (!running)
        return QStringLiteral("启动中…");
    // The LAN count is used only when the team count is not positive; the + 1 is the user.
    const int others = teamMembers > 0 ? teamMembers : lanPeers;
    return QStringLiteral("%1 人在线").arg(others + 1);
}

QString emptyHint(bool hasAccount)
{
    if (hasAccount)
        return QStringLiteral("同一 Wi-Fi 下的Nuvarin设备会自动加入这个房间\n"
                              "谁发消息大家都能收到；离开该 Wi-Fi 自动退房");
    return QStringLiteral("Corva需要登录Nuvarin账号后使用");
}

QString menuHeader(int members)
{
    return QStringLiteral("在线成员 · %1").arg(members + 1);
}

QString ownMenuRow(const QString &nickname)
{
    return QStringLiteral("我（%1）").arg(nickname.isEmpty() ? QStringLiteral("未命名") : nickname);
}

QString memberRow(const QString &nick, const QString &accid)
{
    return nick.isEmpty() ? accid : nick;
}

QString anonymityHint(bool anonymous, const QString &anonNick)
{
    if (anonymous)
        return QStringLiteral("对方将看到你的匿名昵称：%1").arg(anonNick);
    return QStringLiteral("开启后发送的消息用随机匿名昵称展示");
}

QPoint menuPosition(const QPoint &buttonBottomRight, int menuWidth, int rightEdge)
{
    QPoint at = buttonBottomRight;
    // With a right edge of 1000, a button at 900 and a menu 200 wide, the menu moves to 1000 - 200
    // - 8 = 792. One that ends exactly at the edge stays.
    if (rightEdge < at.x() + menuWidth)
        at.setX(rightEdge - menuWidth - 8);
    return at;
}

} // namespace roomrules
