/*
 * Keeps the contact rows as a flat list and serves them to the view and the delegate by role.
 * setRows swaps the whole list under a model reset, and skips the swap when the rows are equal.
 */
#include "mainwindow/ContactListModel.h"

#include <QSize>

using contactrules::ListRow;

int ContactListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex &index) const
{
    // Headers cannot be selected; friends and notices can.
    if (!index.isValid() || m_rows.at(index.row()).kind == ListRow::Header)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const ListRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case Qt::SizeHintRole:
        if (row.kind == ListRow::Friend)
            return QSize(280, 60);
        return row.kind == ListRow::Header ? QSize(200, 30) : QSize(200, 80);
    // Other rows give an invalid variant, which is how the pane's click handler tells them from
    // friend 0.
    case FriendIndexRole:
        return row.kind == ListRow::Friend ? QVariant(row.friendIndex) : QVariant();
    case KindRole:
        return int(row.kind);
    case AvatarUrlRole:
        return row.avatarUrl;
    case InitialRole:
        return row.initial;
    case OnlineRole:
        return row.online;
    default:
        return QVariant();
    }
}

void ContactListModel::setRows(const QList<ListRow> &rows)
{
    // The comparison covers the online flag too, so one friend going offline is enough for a
    // reset.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}
