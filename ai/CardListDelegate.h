#pragma once

#include <QAbstractItemDelegate>
#include <QColor>
#include <QPersistentModelIndex>
#include <QPoint>

class QAbstractItemView;

// The base of the painted card lists that act like push buttons: a card is every selectable row
// (notice rows are not), drawn at rest, under the pointer or pressed, with the pointing hand over
// what can be clicked (the card, unless a subclass narrows it). A left press and release on the
// same row, both on what can be clicked, is a click.
class CardListDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    // Follows the pointer over the view's viewport; the view owns the delegate.
    explicit CardListDelegate(QAbstractItemView *view);

    // The card of an item, in the view's coordinates, and the height of an item whose card is
    // that tall: cardpaint's.
    static QRect cardRect(const QRect &itemRect);
    static int itemHeight(int cardHeight);
    static bool isCard(const QModelIndex &index);

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    // A click released at `pos` on the card of `index`.
    virtual void cardClicked(const QPoint &pos, const QStyleOptionViewItem &option,
                             const QModelIndex &index) = 0;
    // Whether a press or release at `pos` over the item of `index` can click it: on a card.
    virtual bool clickableAt(const QPoint &pos, const QRect &itemRect, const QFont &base,
                             const QModelIndex &index) const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPoint hoverPoint() const { return m_hoverPoint; }
    // The card's fill: pressed while the pointer stays on it, hovered, or at rest.
    QColor cardFill(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    void pointerAt(const QPoint &point);

    QAbstractItemView *m_view = nullptr;
    QPoint m_hoverPoint{-1, -1};
    QPersistentModelIndex m_pressed;
};
