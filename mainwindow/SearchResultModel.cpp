/*
 * Hands a flat list of search rows to a view, one role per field. Rows and keyword change only
 * together, inside one model reset. The conversation id and contact have no role and are read
 * through row().
 */
#include "mainwindow/SearchResultModel.h"

void SearchResultModel::setRows(const QString &keyword, const QList<Row> &rows)
{
    beginResetModel();
    m_keyword = keyword;
    m_rows = rows;
    endResetModel();
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    // The view gets an invalid QVariant for a row past the end.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.title;
    case KindRole:
        return int(r.kind);
    case SubtitleRole:
        return r.subtitle;
    case TimeRole:
        return r.time;
    case InitialRole:
        return r.initial;
    case AvatarUrlRole:
        return r.avatarUrl;
    case PictureFileRole:
        return r.pictureFile;
    case OnPaneRole:
        return r.onPane;
    case SubtitleMarkedRole:
        return r.subtitleMarked;
    default:
        return {};
    }
}

Qt::ItemFlags SearchResultModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Kind kind = m_rows.at(index.row()).kind;
    // Titles, the "more" row and the empty notice get no flags, so they can't be selected or
    // activated.
    const bool opens = kind == Contact || kind == Team || kind == Record;
    return opens ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
