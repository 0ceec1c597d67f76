/*
 * Flattens the posts' JSON into display-ready rows that the delegate reads through roles.
 * setPosts() does all parsing, grouping and formatting up front and replaces the whole list at
 * once; rowData() and rowFlags() only look up the finished row.
 */
#include "ai/AiCircleDiaryModel.h"

#include "ai/AiCircleRules.h"
#include "ai/MemoRules.h"

#include <QJsonObject>

namespace {

AiCircleDiaryModel::Row textRow(AiCircleDiaryModel::Kind kind, const QString &text)
{
    AiCircleDiaryModel::Row row;
    row.kind = kind;
    row.text = text;
    return row;
}

} // namespace

AiCircleDiaryModel::AiCircleDiaryModel(QObject *parent)
    : CardListModel(Qt::NoItemFlags, parent)
{}

// Each month's header goes directly before its posts, in the order groupByMonth() returns: two
// months with two posts and one post give five rows.
void AiCircleDiaryModel::setPosts(const QJsonArray &posts, const QString &ownUserId)
{
    QVector<Row> rows;
    if (posts.isEmpty())
        rows.append(textRow(NoticeRow, QStringLiteral("暂无动态，点击右上角发布")));
    for (const aicirclerules::MonthGroup &group : aicirclerules::groupByMonth(posts)) {
        rows.append(textRow(MonthRow, group.key));
        for (const QJsonObject &post : group.posts) {
            Row row;
            row.text = post.value(QLatin1String("content")).toString();
            // A missing id, or one sent as a string, becomes 0 here, since toInt() converts only
            // JSON numbers.
            row.commentId = post.value(QLatin1String("commentId")).toInt();
            const aicirclerules::Thumbnails shown =
                aicirclerules::thumbnailsOf(post.value(QLatin1String("imgPathList")).toArray());
            row.thumbnails = shown.urls;
            row.more = shown.more;
            row.replies = aicirclerules::replyLines(
                post.value(QLatin1String("replyCommentInfoList")).toArray());
            row.time = memorules::dateText(post.value(QLatin1String("createTime")).toString());
            row.own = aicirclerules::isOwnPost(post, ownUserId);
            rows.append(row);
        }
    }
    setRows(std::move(rows));
}

QVariant AiCircleDiaryModel::rowData(const Row &row, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case KindRole:
        // The kind travels as a plain int because the delegate reads it back with toInt() and
        // casts it.
        return int(row.kind);
    case CommentIdRole:
        return row.commentId;
    case ThumbnailsRole:
        return row.thumbnails;
    case MoreRole:
        return row.more;
    case RepliesRole:
        return row.replies;
    case TimeRole:
        return row.time;
    case OwnRole:
        return row.own;
    default:
        return {};
    }
}

Qt::ItemFlags AiCircleDiaryModel::rowFlags(const Row &row) const
{
    // Posts and notices are enabled but not selectable.
    return row.kind == MonthRow ? Qt::NoItemFlags : Qt::ItemIsEnabled;
}
