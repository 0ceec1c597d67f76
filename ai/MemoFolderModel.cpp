/*
 * Turns the service's folder records into display rows and answers the view's role queries from
 * them. The count of all memos comes by its own call and lives outside the rows, where rowData
 * picks it up for the first row.
 */
#include "ai/MemoFolderModel.h"

#include "ai/MemoRules.h"

#include <QJsonObject>

MemoFolderModel::MemoFolderModel(QObject *parent)
    : CardListModel(Qt::ItemIsEnabled, parent)
{}

void MemoFolderModel::setFolders(const QJsonArray &folders, const QString &emptyText)
{
    QVector<MemoFolderRow> rows;
    rows.reserve(folders.size() + 1);
    rows.append({MemoFolderRow::AllMemos, 0, QString::fromUtf8(memorules::kAllMemosName), 0});
    for (const QJsonValue &value : folders) {
        const QJsonObject folder = value.toObject();
        // A missing or mistyped field reads as 0 or an empty text, so an odd record still becomes
        // a row.
        rows.append({MemoFolderRow::Folder, folder.value(QLatin1String("folderId")).toInt(),
                     folder.value(QLatin1String("memoDirName")).toString(),
                     folder.value(QLatin1String("memoCount")).toInt()});
    }
    if (folders.isEmpty() && !emptyText.isEmpty())
        rows.append({MemoFolderRow::Notice, 0, emptyText, 0});
    setRows(std::move(rows));
}

void MemoFolderModel::setAllMemosCount(int count)
{
    // Stored before the signal, because views answer dataChanged by reading the row again. With no
    // rows yet, nothing is signalled and the next setFolders brings the number into view.
    m_allMemosCount = count;
    const QVector<MemoFolderRow> &shown = rows();
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i).kind == MemoFolderRow::AllMemos)
            emit dataChanged(index(i), index(i), {CountRole});
    }
}

QVariant MemoFolderModel::rowData(const MemoFolderRow &row, int role) const
{
    if (row.kind == MemoFolderRow::Notice)
        return role == NoticeRole || role == Qt::DisplayRole ? QVariant(row.name) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case IdRole:
        return row.id;
    case CountRole: {
        const bool all = row.kind == MemoFolderRow::AllMemos;
        // The count starts at -1, meaning unknown, and shows as nothing; a real 0 reads "0 条".
        if (all && m_allMemosCount < 0)
            return QString();
        return QStringLiteral("%1 条").arg(all ? m_allMemosCount : row.count);
    }
    case NoticeRole:
        return QString();
    case AllMemosRole:
        return row.kind == MemoFolderRow::AllMemos;
    default:
        return {};
    }
}

Qt::ItemFlags MemoFolderModel::rowFlags(const MemoFolderRow &row) const
{
    if (row.kind == MemoFolderRow::Notice)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
