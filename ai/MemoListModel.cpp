/*
 * Builds each memo's card texts once, when an answer arrives, and serves them by role from the
 * stored rows.
 */
#include "ai/MemoListModel.h"

MemoListModel::MemoListModel(QObject *parent)
    : CardListModel(Qt::ItemIsEnabled, parent)
{}

void MemoListModel::setMemos(const QJsonArray &memos, const QString &emptyText)
{
    QVector<MemoRow> rows;
    rows.reserve(memos.size());
    for (const QJsonValue &value : memos) {
        const QJsonObject record = value.toObject();
        // The full record stays beside the card texts because opening a memo passes it on through
        // MemoRole.
        rows.append({record, memorules::cardFor(record)});
    }
    setRows(std::move(rows), emptyText);
}

QVariant MemoListModel::rowData(const MemoRow &memo, int role) const
{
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
    default:
        return {};
    }
}
