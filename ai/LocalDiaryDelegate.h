#pragma once

#include "ai/CardListDelegate.h"

#include <QJsonObject>

// Paints the cards of a LocalDiaryModel (mood and weather, title, the "删除" link, the preview
// and the date) and the notice of an empty list, and turns clicks on a card into its delete or
// its opening.
class LocalDiaryDelegate : public CardListDelegate
{
    Q_OBJECT

public:
    using CardListDelegate::CardListDelegate;

    // Where the card's "删除" link lies, in the view's coordinates.
    QRect deleteRect(const QRect &itemRect, const QFont &base) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void deleteClicked(const QString &id);
    void openClicked(const QJsonObject &diary);

protected:
    void cardClicked(const QPoint &pos, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
