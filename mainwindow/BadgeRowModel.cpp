/*
 * Holds the rows that BadgeRowDelegate paints and hands out their fields by role; the rows are
 * replaced only as a whole.
 */
#include "mainwindow/BadgeRowModel.h"

void BadgeRowModel::setRows(QVector<Row> rows)
{
    // The swap must stay between the two reset calls, which make views drop their old indexes.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int BadgeRowModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BadgeRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case KeyRole:
        return row.key;
    case EveryoneRole:
        // An int, as the delegate compares it with 1.
        return row.everyone ? 1 : 0;
    case DetailRole:
        return row.detail;
    case BadgeTextRole:
        return row.badgeText;
    case PictureUrlRole:
        return row.pictureUrl;
    default:
        return {};
    }
}
