#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What the AI circle page shows of the comment board's posts, without widgets.
namespace aicirclerules {

// The "动态" tab asks the board for this many posts and the "日记" tab for this many; the tabs
// show every post the answer holds.
constexpr int kPostPageSize = 50;
constexpr int kDiaryPageSize = 10;
// Thumbnails of a diary row; the rest is counted as "+N".
constexpr int kMaxThumbnails = 3;

// "其他" for a "createTime" of 6 characters or fewer, else "<yyyy>年<MM>月" from its characters.
QString monthKey(const QString &createTime);

struct MonthGroup
{
    QString key;
    QList<QJsonObject> posts; // in the order received
};

// The posts grouped by month key, keys in descending order of their text, so the newest month
// comes first and "其他" before every dated group.
QList<MonthGroup> groupByMonth(const QJsonArray &posts);

// The "动态" row's time: the first 16 characters of "createTime", every "T" a blank.
QString postTimeText(const QString &createTime);

// The author's name as shown: "匿名用户" for an empty one; the badge is its first character.
QString authorName(const QString &userName);
QString badgeText(const QString &name);

struct Thumbnails
{
    QStringList urls; // the first kMaxThumbnails non-empty URLs, in order
    int more = 0;     // elements beyond kMaxThumbnails, empty ones counted; 0: no "+N"
};
Thumbnails thumbnailsOf(const QJsonArray &imgPathList);

// The post was written by the signed-in user: its "userId" (a whole number, or its digits as a
// text) is `ownUserId`. A post without an author id is nobody's own; the name is never asked, as
// names change and repeat.
bool isOwnPost(const QJsonObject &post, const QString &ownUserId);

// One line per reply with a content, "nickName：content"; an empty nickName keeps the colon.
QStringList replyLines(const QJsonArray &replies);

} // namespace aicirclerules
