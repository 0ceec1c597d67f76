#pragma once

#include "ai/CardListModel.h"

#include <QJsonArray>

// One post of the AI circle's "动态" tab as shown.
struct AiCirclePostRow
{
    QString author;
    QString badge;
    QString content;
    QString time;
};

// The rows of the AI circle's "动态" tab: one per post of the board's list, in the order received.
// The display text is the post's content.
class AiCirclePostModel : public CardListModel<AiCirclePostRow>
{
    Q_OBJECT

public:
    enum Role {
        AuthorRole = Qt::UserRole, // "匿名用户" for an empty name
        BadgeRole,                 // the author's first character
        TimeRole,
    };

    explicit AiCirclePostModel(QObject *parent = nullptr);

    void setPosts(const QJsonArray &posts);

protected:
    QVariant rowData(const AiCirclePostRow &post, int role) const override;
};
