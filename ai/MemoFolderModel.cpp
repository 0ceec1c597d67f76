#include "ai/MemoFolderModel.h"

#include <QJsonObject>

void MemoFolderModel::setFolders(const QJsonArray &folders, const QString &emptyText)
{
    beginResetModel();
    m_folders.clear();
    m_folders.reserve(folders.size());
    for (const QJsonValue &value : folders) {
        const QJsonObject folder = value.toObject();
        m_folders.append({folder.value(QLatin1String("folderId")).toInt(),
                          folder.value(QLatin1String("memoDirName")).toString(),
                          folder.value(QLatin1String("memoCount")).toInt()});
    }
    m_emptyText = emptyText;
    endResetModel();
}

int MemoFolderModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Nothing before the first answer; the notice once an answer had no rows.
    if (m_folders.isEmpty())
        return m_emptyText.isEmpty() ? 0 : 1;
    return int(m_folders.size());
}

QVariant MemoFolderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (m_folders.isEmpty())
        return role == NoticeRole || role == Qt::DisplayRole ? QVariant(m_emptyText) : QVariant();
    const Folder &folder = m_folders.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return folder.name;
    case IdRole:
        return folder.id;
    case CountRole:
        return QStringLiteral("%1 条").arg(folder.count);
    case NoticeRole:
        return QString();
    default:
        return {};
    }
}

Qt::ItemFlags MemoFolderModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || m_folders.isEmpty())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
