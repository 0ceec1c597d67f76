#pragma once

#include "mainwindow/ContactRules.h"

#include <QAbstractListModel>
#include <QList>

// The contacts list's rows as the rules make them: letter headers, friends and notices. A fill
// that changes nothing leaves the rows, and the view's scroll position, alone.
class ContactListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        FriendIndexRole = Qt::UserRole, // int, friend rows only: the place in the friend list
        KindRole,                       // int: contactrules::ListRow::Kind
        AvatarUrlRole,
        InitialRole,
        OnlineRole, // bool
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setRows(const QList<contactrules::ListRow> &rows);
    const QList<contactrules::ListRow> &rows() const { return m_rows; }

private:
    QList<contactrules::ListRow> m_rows;
};
