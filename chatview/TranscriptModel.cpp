#include "chatview/TranscriptModel.h"

TranscriptModel::TranscriptModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int TranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

namespace {

// Everything the row shows as text, one item a line.
QString shownLines(const TranscriptRow &row)
{
    QStringList lines;
    for (const QString &line : {row.shownSender, row.quoteName, row.quoteText, row.shownText}) {
        if (!line.isEmpty())
            lines.append(line);
    }
    lines.append(row.cardLines);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QVariant TranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TranscriptRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return shownLines(row);
    case KeyRole:
        return row.key;
    case MsgIdRole:
        return row.message.msgId;
    case TypeRole:
        return static_cast<int>(row.type);
    case KindRole:
        return static_cast<int>(row.message.kind);
    case IsSelfRole:
        return row.message.isSelf;
    case SenderRole:
        return row.shownSender;
    case AvatarTextRole:
        return row.avatarText;
    case TextRole:
        return row.shownText;
    case QuoteNameRole:
        return row.quoteName;
    case QuoteTextRole:
        return row.quoteText;
    case CardLinesRole:
        return row.cardLines;
    case FailedRole:
        return row.message.isSelf && row.message.failed;
    case ImagePathRole:
        return row.message.imagePath;
    case PlaceholderRole:
        return row.placeholder;
    case PendingRole:
        return row.message.isSelf && row.message.pending && !row.message.failed;
    default:
        return {};
    }
}

int TranscriptModel::insert(TranscriptRow row, int at)
{
    if (at < 0 || at > m_rows.size())
        at = m_rows.size();
    row.key = m_nextKey++;
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(at, std::move(row));
    endInsertRows();
    return at;
}

void TranscriptModel::removeAt(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.remove(row);
    endRemoveRows();
}

void TranscriptModel::replaceAt(int row, TranscriptRow replacement)
{
    replacement.key = m_rows.at(row).key;
    m_rows[row] = std::move(replacement);
    emit dataChanged(index(row), index(row));
}

void TranscriptModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int TranscriptModel::rowOfId(const QString &msgId) const
{
    if (msgId.isEmpty())
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).type == TranscriptRow::Type::Message && m_rows.at(i).message.msgId == msgId)
            return i;
    }
    return -1;
}

int TranscriptModel::rowOfId(const QString &senderId, const QString &msgId) const
{
    if (msgId.isEmpty())
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const TranscriptRow &row = m_rows.at(i);
        if (row.type == TranscriptRow::Type::Message && row.message.msgId == msgId &&
            row.message.senderId == senderId)
            return i;
    }
    return -1;
}

int TranscriptModel::rowOfOwnId(const QString &msgId) const
{
    if (msgId.isEmpty())
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const TranscriptRow &row = m_rows.at(i);
        if (row.type == TranscriptRow::Type::Message && row.message.msgId == msgId &&
            row.message.isSelf)
            return i;
    }
    return -1;
}

int TranscriptModel::rowOfKey(quint64 key) const
{
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows.at(i).key == key)
            return i;
    }
    return -1;
}
