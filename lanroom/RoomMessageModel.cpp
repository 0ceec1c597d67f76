/*
 * Holds the rows of the room list and gives the delegate each one whole through RowRole, with
 * single fields under the other roles. setRows swaps everything in a model reset, while
 * avatarArrived and pictureArrived touch only the rows that match a URL or source.
 */
#include "lanroom/RoomMessageModel.h"

RoomMessageModel::RoomMessageModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int RoomMessageModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RoomMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const RoomRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.content == RoomRow::Content::Card ? row.cardName : row.text;
    case RowRole:
        return QVariant::fromValue(row);
    case TypeRole:
        return int(row.type);
    case ContentRole:
        return int(row.content);
    case NameRole:
        return row.name;
    case LetterRole:
        return row.letter;
    case TeamIdRole:
        return row.teamId;
    case JoinedRole:
        return row.joined;
    case BubbleSizeRole:
        return row.bubbleSize;
    case AvatarUrlRole:
        return row.avatarUrl;
    default:
        return QVariant();
    }
}

void RoomMessageModel::setRows(QVector<RoomRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void RoomMessageModel::avatarArrived(const QString &url)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // The pixmap is not stored here; the signal makes the view repaint and the delegate ask
        // its source again. The empty check keeps rows without an avatar from matching.
        if (!url.isEmpty() && m_rows.at(i).avatarUrl == url)
            emit dataChanged(index(i), index(i));
    }
}

void RoomMessageModel::pictureArrived(const QString &source, const QImage &picture,
                                      const QSize &box)
{
    // Collected first so that no layout signal goes out when nothing matches. Rows marked
    // PictureGone can match too and then show the picture.
    QVector<int> hits;
    for (int i = 0; i < m_rows.size(); ++i) {
        const RoomRow &row = m_rows.at(i);
        if (row.type == RoomRow::Type::Message && row.content != RoomRow::Content::Card &&
            !source.isEmpty() && row.pictureSource == source)
            hits.append(i);
    }
    if (hits.isEmpty())
        return;
    // A new height: the view lays the rows out again.
    emit layoutAboutToBeChanged();
    for (int i : std::as_const(hits)) {
        RoomRow &row = m_rows[i];
        row.content = RoomRow::Content::Picture;
        row.picture = picture;
        row.bubbleSize = box;
    }
    emit layoutChanged();
}
