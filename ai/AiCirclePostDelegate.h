#pragma once

#include <QStyledItemDelegate>

// Paints the rows of an AiCirclePostModel: a card with the author's badge and name, the
// word-wrapped content and the time; the card of the row under the pointer is lighter.
class AiCirclePostDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
