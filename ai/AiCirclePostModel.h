#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QVector>

// The rows of the AI circle's "动态" tab: one per post of the board's list, in the order received.
// The display text is the post's content.
class AiCirclePostModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        AuthorRole = Qt::UserRole, // "匿名用户" for an empty name
        BadgeRole,                 // the author's first character
        TimeRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setPosts(const QJsonArray &posts);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Post
    {
        QString author;
        QString badge;
        QString content;
        QString time;
    };

    QVector<Post> m_posts;
};
