/*
 * Turns the board's JSON into finished display strings once, in setPosts(), so that painting a row
 * merely looks them up by role through rowData(). A new list replaces the old rows as a whole.
 */
#include "ai/AiCirclePostModel.h"

#include "ai/AiCircleRules.h"

#include <QJsonObject>

AiCirclePostModel::AiCirclePostModel(QObject *parent)
    : CardListModel(Qt::NoItemFlags, parent)
{}

void AiCirclePostModel::setPosts(const QJsonArray &posts)
{
    QVector<AiCirclePostRow> rows;
    rows.reserve(posts.size());
    for (const QJsonValue &value : posts) {
        // An element that is not an object becomes an empty one and still gives a row.
        const QJsonObject post = value.toObject();
        AiCirclePostRow row;
        row.author = aicirclerules::authorName(post.value(QLatin1String("userName")).toString());
        // Taken from the name as shown, so an anonymous post gets the badge "匿".
        row.badge = aicirclerules::badgeText(row.author);
        row.content = post.value(QLatin1String("content")).toString();
        row.time = aicirclerules::postTimeText(post.value(QLatin1String("createTime")).toString());
        rows.append(row);
    }
    setRows(std::move(rows));
}

QVariant AiCirclePostModel::rowData(const AiCirclePostRow &post, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return post.content;
    case AuthorRole:
        return post.author;
    case BadgeRole:
        return post.badge;
    case TimeRole:
        return post.time;
    default:
        return {};
    }
}
