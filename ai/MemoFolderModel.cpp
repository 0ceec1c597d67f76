#include "ai/MemoFolderModel.h"

#include "ai/MemoRules.h"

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
    m_answered = true;
    endResetModel();
}

// The rows after the row of every memo: the folders, or the notice once an answer had none.
int MemoFolderModel::folderRows() const
{
    if (m_folders.isEmpty())
        return m_emptyText.isEmpty() ? 0 : 1;
    return int(m_folders.size());
}

int MemoFolderModel::rowCount(const QModelIndex &parent) const
{
    // Nothing before the first answer.
    if (parent.isValid() || !m_answered)
        return 0;
    return 1 + folderRows();
}

QVariant MemoFolderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.row() == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return QString::fromUtf8(memorules::kAllMemosName);
        case IdRole:
            return 0;
        case AllMemosRole:
            return true;
        case CountRole:
        case NoticeRole:
            return QString();
        default:
            return {};
        }
    }
    if (m_folders.isEmpty())
        return role == NoticeRole || role == Qt::DisplayRole ? QVariant(m_emptyText) : QVariant();
    const Folder &folder = m_folders.at(index.row() - 1);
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
    if (!index.isValid() || (index.row() > 0 && m_folders.isEmpty()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
