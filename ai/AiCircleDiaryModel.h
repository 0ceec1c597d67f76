#pragma once

#include "ai/CardListModel.h"

#include <QJsonArray>
#include <QStringList>

// One row of the AI circle's "日记" tab as the model keeps it.
struct AiCircleDiaryRow
{
    enum Kind { PostRow, MonthRow, NoticeRow };

    Kind kind = PostRow;
    QString text;
    int commentId = 0;
    QStringList thumbnails;
    int more = 0;
    QStringList replies;
    QString time;
    bool own = false; // written by the user: only such a post can be deleted
};

// The rows of the AI circle's "日记" tab: the board's posts grouped by month, each group led by a
// header row that cannot be selected or clicked, or, for an empty list, one notice row. The
// display text is a post's content, a header's month key or the notice.
class AiCircleDiaryModel : public CardListModel<AiCircleDiaryRow>
{
    Q_OBJECT

public:
    using Row = AiCircleDiaryRow;
    using Kind = Row::Kind;
    static constexpr Kind PostRow = Row::PostRow;
    static constexpr Kind MonthRow = Row::MonthRow;
    static constexpr Kind NoticeRow = Row::NoticeRow;
    enum Role {
        KindRole = Qt::UserRole,
        CommentIdRole,  // 0 when the post has none
        ThumbnailsRole, // QStringList: the picture URLs shown
        MoreRole,       // int: the "+N" of pictures not shown; 0: none
        RepliesRole,    // QStringList: "nickName：content" per reply shown
        TimeRole,
        OwnRole, // bool: the user's own post, which offers "删除"
    };

    explicit AiCircleDiaryModel(QObject *parent = nullptr);

    // ownUserId: the signed-in user's id; a post is the user's when its author id is that id
    // (aicirclerules::isOwnPost).
    void setPosts(const QJsonArray &posts, const QString &ownUserId);

protected:
    QVariant rowData(const Row &row, int role) const override;
    Qt::ItemFlags rowFlags(const Row &row) const override;
};
