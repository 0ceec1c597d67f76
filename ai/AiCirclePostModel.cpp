#include "ai/AiCirclePostModel.h"

#include "ai/AiCircleRules.h"

#include <QJsonObject>

void AiCirclePostModel::setPosts(const QJsonArray &posts)
{
    QVector<Post> rows;
    rows.reserve(posts.size());
    for (const QJsonValue &value : posts) {
        const QJsonObject post = value.toObject();
        Post row;
        row.author = aicirclerules::authorName(post.value(QLatin1String("userName")).toString());
        row.badge = aicirclerules::badgeText(row.author);
        row.content = post.value(QLatin1String("content")).toString();
        row.time = aicirclerules::postTimeText(post.value(QLatin1String("createTime")).toString());
        rows.append(row);
    }
    beginResetModel();
    m_posts = std::move(rows);
    endResetModel();
}

void AiCirclePostModel::clear()
{
    setPosts(QJsonArray());
}

int AiCirclePostModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_posts.size());
}

QVariant AiCirclePostModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_posts.size())
        return {};
    const Post &post = m_posts.at(index.row());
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
