#include "ai/MemoListModel.h"

void MemoListModel::setMemos(const QJsonArray &memos, const QString &emptyText)
{
    beginResetModel();
    m_memos.clear();
    m_memos.reserve(memos.size());
    for (const QJsonValue &value : memos) {
        const QJsonObject record = value.toObject();
        m_memos.append({record, memorules::cardFor(record)});
    }
    m_emptyText = emptyText;
    endResetModel();
}

int MemoListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Nothing before the first answer; the notice once an answer had no rows.
    if (m_memos.isEmpty())
        return m_emptyText.isEmpty() ? 0 : 1;
    return int(m_memos.size());
}

QVariant MemoListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (m_memos.isEmpty())
        return role == NoticeRole || role == Qt::DisplayRole ? QVariant(m_emptyText) : QVariant();
    const Memo &memo = m_memos.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return memo.card.title;
    case MemoRole:
        return memo.record;
    case IdRole:
        return memo.card.memoId;
    case PreviewRole:
        return memo.card.preview;
    case DateRole:
        return memo.card.date;
    case NoticeRole:
        return QString();
    default:
        return {};
    }
}

Qt::ItemFlags MemoListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || m_memos.isEmpty())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
