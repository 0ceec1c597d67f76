#pragma once

#include <QListView>

// A list view of rows. QListView lays every row out again when any row's data changes, in case
// its size did, and finds the rectangle of each changed row; rows of one size (uniformItemSizes)
// keep their places, so a change of any number of rows only repaints.
class RowListView : public QListView
{
    Q_OBJECT

public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
};
