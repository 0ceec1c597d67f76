#pragma once

#include "ai/CardListDelegate.h"

#include <QJsonObject>

// Paints the rows of a MemoListModel: a memo's card (title, the preview when there is one, the
// date and the links "编辑" and "删除") or the notice of an empty list. A click on "删除" asks
// for the memo's deletion; one elsewhere on the card, "编辑" included, opens it.
class MemoCardDelegate : public CardListDelegate
{
    Q_OBJECT

public:
    using CardListDelegate::CardListDelegate;

    // Where a card's links lie, in the view's coordinates.
    QRect editRect(const QRect &itemRect, const QFont &base) const;
    QRect deleteRect(const QRect &itemRect, const QFont &base) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void openClicked(const QJsonObject &memo);
    void deleteClicked(int memoId);

protected:
    void cardClicked(const QPoint &pos, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintLink(QPainter *painter, const QRect &link, const QString &text, const QFont &base,
                   const char *colour, const char *hover) const;
};
