#include "mainwindow/RowListView.h"

void RowListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                              const QList<int> &roles)
{
    if (!uniformItemSizes()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (topLeft == bottomRight) {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The base view would look up the rectangle of every row of the run, each at the cost of
    // that row's layout; the visible part of the run is at most the viewport.
    viewport()->update();
}
