#pragma once

#include <QPoint>
#include <QStyledItemDelegate>

// Paints the rows of an AiCircleDiaryModel: a month header, the notice of an empty list, or a
// post's card (content, up to three thumbnails and "+N", replies, and a bottom line of the time
// with the links "回复" and "删除"), and turns a click on a link into its signal.
class AiCircleDiaryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Link { NoLink, ReplyLink, DeleteLink };

    using QStyledItemDelegate::QStyledItemDelegate;

    // Where a post row's parts lie, in the view's coordinates; an empty rect for a row without
    // them.
    static QRect linkRect(Link link, const QRect &itemRect, const QFont &base,
                          const QModelIndex &index);
    static QRect thumbnailRect(int n, const QRect &itemRect, const QFont &base,
                               const QModelIndex &index);
    static Link linkAt(const QPoint &point, const QRect &itemRect, const QFont &base,
                       const QModelIndex &index);
    // The pointer's place over the view, for the links' hover colours; outside: none.
    void setHoverPoint(const QPoint &point) { m_hoverPoint = point; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void replyClicked(int commentId);
    void deleteClicked(int commentId);

private:
    void paintPost(QPainter *painter, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const;

    QPoint m_hoverPoint{-1, -1};
};
