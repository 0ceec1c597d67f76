#pragma once

#include <QAbstractListModel>
#include <QVector>

// The rows of the small pick lists of the main window (the @-mention picker, my teams): a badge
// with a letter or a picture, a name and an optional second line. What a row stands for is its
// key: an account id, "__ALL__" for everyone, or a team id.
class BadgeRowModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole,          // the account or team id
        EveryoneRole = Qt::UserRole + 1, // 1 for the everyone row, 0 for the others (int)
        NameRole = Qt::UserRole + 2,     // the name shown on the row
        DetailRole = Qt::UserRole + 3,   // the second line; empty for none
        BadgeTextRole = Qt::UserRole + 4,
        PictureUrlRole = Qt::UserRole + 5, // empty: the badge keeps its letter
    };

    struct Row
    {
        QString key;
        bool everyone = false;
        QString name;
        QString detail;
        QString badgeText;
        QString pictureUrl;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QVector<Row> rows);
    const Row &rowAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QVector<Row> m_rows;
};
