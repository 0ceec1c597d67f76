#pragma once

#include <QAbstractItemDelegate>
#include <QJsonObject>
#include <QPoint>

// Paints the cards of a LocalDiaryModel (mood and weather, title, the "删除" link, the preview
// and the date) and the notice of an empty list, and turns clicks on a card into its delete or
// its opening.
class LocalDiaryDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    // Where the card of an item and its "删除" link lie, in the view's coordinates.
    static QRect cardRect(const QRect &itemRect);
    QRect deleteRect(const QRect &itemRect, const QFont &base) const;
    // The pointer's place over the view, for the link's hover colour; outside: none.
    void setHoverPoint(const QPoint &point) { m_hoverPoint = point; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void deleteClicked(const QString &id);
    void openClicked(const QJsonObject &diary);

private:
    QPoint m_hoverPoint{-1, -1};
};
