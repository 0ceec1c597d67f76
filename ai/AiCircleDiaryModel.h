#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QStringList>
#include <QVector>

// The rows of the AI circle's "日记" tab: the board's posts grouped by month, each group led by a
// header row that cannot be selected or clicked, or, for an empty list, one notice row. The
// display text is a post's content, a header's month key or the notice.
class AiCircleDiaryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Kind { PostRow, MonthRow, NoticeRow };
    enum Role {
        KindRole = Qt::UserRole,
        CommentIdRole,  // 0 when the post has none
        ThumbnailsRole, // QStringList: the picture URLs shown
        MoreRole,       // int: the "+N" of pictures not shown; 0: none
        RepliesRole,    // QStringList: "nickName：content" per reply shown
        TimeRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setPosts(const QJsonArray &posts);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // One row as the model keeps it.
    struct Row
    {
        Kind kind = PostRow;
        QString text;
        int commentId = 0;
        QStringList thumbnails;
        int more = 0;
        QStringList replies;
        QString time;
    };

private:
    QVector<Row> m_rows;
};
