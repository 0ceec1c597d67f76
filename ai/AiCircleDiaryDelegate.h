#pragma once

#include "ai/CardListDelegate.h"

// Paints the rows of an AiCircleDiaryModel: a month header, the notice of an empty list, or a
// post's card (content, up to three thumbnails and "+N", replies, and a bottom line of the time
// with the links "回复" and "删除"), and turns a click on a link into its signal.
class AiCircleDiaryDelegate : public CardListDelegate
{
    Q_OBJECT

public:
    enum Link { NoLink, ReplyLink, DeleteLink };

    using CardListDelegate::CardListDelegate;

    // Where a post row's parts lie, in the view's coordinates; an empty rect for a row without
    // them.
    static QRect linkRect(Link link, const QRect &itemRect, const QFont &base,
                          const QModelIndex &index);
    static QRect thumbnailRect(int n, const QRect &itemRect, const QFont &base,
                               const QModelIndex &index);
    static Link linkAt(const QPoint &point, const QRect &itemRect, const QFont &base,
                       const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void replyClicked(int commentId);
    void deleteClicked(int commentId);

protected:
    // Only the links click: the card itself opens nothing.
    bool clickableAt(const QPoint &pos, const QRect &itemRect, const QFont &base,
                     const QModelIndex &index) const override;
    void cardClicked(const QPoint &pos, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintPost(QPainter *painter, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const;
};
