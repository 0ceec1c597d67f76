/*
 * Keeps the rows in slots and their display order as a separate list of slot numbers, so access by
 * row goes through the order first. Inserting takes a freed slot if there is one; removing empties
 * the slot and hands it back. Structural changes run between the begin and end calls that attached
 * views rely on, and content changes emit dataChanged. The searches walk the display order and
 * return a row index, which holds only until rows are inserted or removed, whereas a key stays
 * with its row.
 */
#include "chatview/TranscriptModel.h"

TranscriptModel::TranscriptModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int TranscriptModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the root has children.
    return parent.isValid() ? 0 : int(m_order.size());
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
    if (!index.isValid() || index.row() >= m_order.size())
        return {};
    const TranscriptRow &row = rowAt(index.row());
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
        // A failed message no longer counts as pending, so FailedRole and PendingRole are never
        // both true.
        return row.message.isSelf && row.message.pending && !row.message.failed;
    default:
        return {};
    }
}

int TranscriptModel::insert(TranscriptRow row, int at)
{
    if (at < 0 || at > m_order.size())
        at = int(m_order.size());
    // A key set by the caller is overwritten.
    row.key = m_nextKey++;
    beginInsertRows(QModelIndex(), at, at);
    int slot = 0;
    if (m_freeSlots.empty()) {
        slot = int(m_slots.size());
        m_slots.push_back(std::move(row));
    } else {
        // With rows in slots 0, 1, 2, removing row 1 frees slot 1; an insert at the top then takes
        // it and the order reads 1, 0, 2.
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_slots[size_t(slot)] = std::move(row);
    }
    m_order.insert(at, slot);
    endInsertRows();
    return at;
}

void TranscriptModel::removeAt(int row)
{
    // The index must be that of an existing row.
    beginRemoveRows(QModelIndex(), row, row);
    const int slot = m_order.at(row);
    // What the row held (its picture) goes with it, not when the slot is taken again.
    m_slots[size_t(slot)] = TranscriptRow();
    m_freeSlots.push_back(slot);
    m_order.remove(row);
    endRemoveRows();
}

void TranscriptModel::replaceAt(int row, TranscriptRow replacement)
{
    TranscriptRow &replaced = slotAt(row);
    // The key carries over, so rowOfKey still finds the row. The height comes from the
    // replacement, which counts as unmeasured unless the caller filled it in.
    replacement.key = replaced.key;
    replaced = std::move(replacement);
    emit dataChanged(index(row), index(row));
}

void TranscriptModel::clear()
{
    beginResetModel();
    // m_nextKey runs on, so a key held from before the reset matches no later row.
    m_slots.clear();
    m_freeSlots.clear();
    m_order.clear();
    endResetModel();
}

int TranscriptModel::rowOfId(const QString &msgId) const
{
    // Ids can be empty, so without this the first message lacking one would match.
    if (msgId.isEmpty())
        return -1;
    for (int i = 0; i < m_order.size(); ++i) {
        const TranscriptRow &row = rowAt(i);
        if (row.type == TranscriptRow::Type::Message && row.message.msgId == msgId)
            return i;
    }
    return -1;
}

int TranscriptModel::rowOfId(const QString &senderId, const QString &msgId) const
{
    if (msgId.isEmpty())
        return -1;
    for (int i = 0; i < m_order.size(); ++i) {
        const TranscriptRow &row = rowAt(i);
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
    for (int i = 0; i < m_order.size(); ++i) {
        const TranscriptRow &row = rowAt(i);
        if (row.type == TranscriptRow::Type::Message && row.message.msgId == msgId &&
            row.message.isSelf)
            return i;
    }
    return -1;
}

int TranscriptModel::rowOfKey(quint64 key) const
{
    // Keys are unique, so the direction changes only the speed: rows near the bottom are found
    // first.
    for (int i = int(m_order.size()) - 1; i >= 0; --i) {
        if (rowAt(i).key == key)
            return i;
    }
    return -1;
}
