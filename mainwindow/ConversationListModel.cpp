/*
 * Holds the conversation rows and reports each change to the view as narrowly as it can. The rows
 * lie in m_slots and m_order lists their slot numbers in shown order, so a move shifts numbers,
 * not rows; emptied slots are kept for reuse. m_keys holds each id's sort key, with which rowOf()
 * finds a row in the sorted list. setRows() carries out a diff against a whole new list, while
 * updateRows() places single rows by their sort order. Both keep the keys and the unread total in
 * step and show a one-row notice when no conversation is left.
 */
#include "mainwindow/ConversationListModel.h"

#include "core/KeyedRows.h"

#include <QSize>

#include <algorithm>

namespace {

// One size for all conversation rows. shiftRow() relies on this when it reports a move as changed
// data without a new layout.
const QSize kRowSize(280, 60);
const QSize kEmptyRowSize(280, 80);

} // namespace

QString ConversationListModel::emptyItemText()
{
    return QStringLiteral("暂无会话，请在通讯录中选择好友开始聊天");
}

QString ConversationListModel::emptyNoticeText()
{
    return QStringLiteral("暂无会话");
}

ConversationListModel::ConversationListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int ConversationListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // While the notice row is shown m_order is empty, so the two cases never add up.
    return m_showsEmptyRow ? 1 : int(m_order.size());
}

// A view lays out every row again after a move, asking for each row's index: this answers
// without the base class's two virtual calls.
QModelIndex ConversationListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= rowCount())
        return QModelIndex();
    return createIndex(row, column);
}

Qt::ItemFlags ConversationListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || m_showsEmptyRow)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    if (m_showsEmptyRow) {
        switch (role) {
        case Qt::DisplayRole:
            return emptyItemText();
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::SizeHintRole:
            return kEmptyRowSize;
        // Asked for by the delegate, which paints this text in place of a conversation.
        case NoticeRole:
            return emptyNoticeText();
        default:
            return QVariant();
        }
    }
    const convrules::Row &row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return convrules::nameLabelText(row.name);
    case Qt::SizeHintRole:
        return kRowSize;
    case PlaceRole:
        return index.row();
    case IdRole:
        return row.info.conversationId;
    case InfoRole:
        return QVariant::fromValue(row.info);
    case PreviewRole:
        return row.preview;
    case TimeRole:
        return row.time;
    case BadgeRole:
        return row.badge;
    case PinnedRole:
        return row.info.isStickTop;
    case MentionedRole:
        return row.mentioned;
    case AvatarRole:
        return int(row.avatar);
    case AvatarUrlRole:
        return row.avatarUrl;
    case AvatarLetterRole:
        return convrules::avatarLetter(row.name);
    case PlaceholderColourRole:
        return convrules::placeholderColour(index.row());
    case NoticeRole:
        return QString();
    default:
        return QVariant();
    }
}

QList<convrules::Row> ConversationListModel::rows() const
{
    QList<convrules::Row> rows;
    rows.reserve(m_order.size());
    for (qsizetype place = 0; place < m_order.size(); ++place)
        rows.append(rowAt(int(place)));
    return rows;
}

// The first place whose row does not come before `key`, found by halving, so the rows have to be
// sorted by comesBefore. With four rows, two of them before the key, the range goes from 0..4 to
// 0..2 to 2..2 and the result is 2; a key after all rows gives the row count.
int ConversationListModel::placeOf(const ConversationInfo &key) const
{
    int low = 0;
    int high = int(m_order.size());
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (convrules::comesBefore(rowAt(mid).info, key))
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// Searches with the key stored for the id, so that key has to match the row as it stands in the
// list. Gives -1 for an empty id, an unknown one or the notice row.
int ConversationListModel::rowOf(const QString &id) const
{
    if (id.isEmpty() || m_showsEmptyRow)
        return -1;
    return int(findKeyedPlace(
        m_order.size(), m_keys, id,
        [this](qsizetype place) -> const ConversationInfo & { return rowAt(int(place)).info; },
        convrules::comesBefore));
}

int ConversationListModel::shownPlace(const QString &id, int guess) const
{
    if (m_showsEmptyRow)
        return -1;
    // A caller that remembers the row's last place is answered without a search; a guess that is
    // out of range or outdated does no harm.
    if (guess >= 0 && guess < m_order.size() && rowAt(guess).info.conversationId == id)
        return guess;
    if (!m_keys.contains(id))
        return -1;
    return rowOf(id);
}

// The pointer leads into the model's own storage, so it is good only until the rows next change.
const convrules::Row *ConversationListModel::shownRow(const QString &id, int guess) const
{
    const int at = shownPlace(id, guess);
    return at < 0 ? nullptr : &rowAt(at);
}

int ConversationListModel::takeSlot(const convrules::Row &row)
{
    if (m_freeSlots.isEmpty()) {
        m_slots.append(row);
        return int(m_slots.size()) - 1;
    }
    // With free slots 1 and 3 this hands out 3, the one freed last, and the storage does not grow.
    const int slot = m_freeSlots.takeLast();
    m_slots[slot] = row;
    return slot;
}

void ConversationListModel::freeSlot(int slot)
{
    // Emptied but not taken out, as removing it would shift the slot numbers that m_order holds
    // for other rows.
    m_slots[slot] = convrules::Row();
    m_freeSlots.append(slot);
}

// Sends no signals: the caller wraps it in beginRemoveRows() and endRemoveRows().
void ConversationListModel::clearRows()
{
    m_slots.clear();
    m_freeSlots.clear();
    m_order.clear();
    m_keys.clear();
    m_unreadTotal = 0;
}

void ConversationListModel::setEmptyRow(bool shown)
{
    if (shown == m_showsEmptyRow)
        return;
    if (shown) {
        // The conversations go in a step of their own, so the view has seen the list reach zero
        // rows before the notice row is inserted.
        if (!m_order.isEmpty()) {
            beginRemoveRows(QModelIndex(), 0, int(m_order.size()) - 1);
            clearRows();
            endRemoveRows();
        }
        beginInsertRows(QModelIndex(), 0, 0);
        // The flag is what changes rowCount(), so it has to flip between the begin and end calls.
        m_showsEmptyRow = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), 0, 0);
        m_showsEmptyRow = false;
        endRemoveRows();
    }
}

void ConversationListModel::updateRows(const QList<convrules::Row> &changed,
                                       const QStringList &gone)
{
    // The notice row has to leave first, since conversations are inserted from place 0 as well.
    if (m_showsEmptyRow && !changed.isEmpty())
        setEmptyRow(false);
    // Removals come before placements, so an id in both lists ends up shown.
    for (const QString &id : gone)
        removeRow(id);
    for (const convrules::Row &row : changed)
        placeRow(row);
    if (m_order.isEmpty())
        setEmptyRow(true);
}

void ConversationListModel::placeRow(const convrules::Row &row)
{
    const QString &id = row.info.conversationId;
    const int from = rowOf(id);
    // Found while the old row is still in the list. A row at 1 that now sorts before row 4 gets
    // place 4 and ends at 3, as its own leaving closes the gap; a row going up from 4 to place 1
    // ends at 1.
    const int place = placeOf(row.info);
    if (from < 0) {
        beginInsertRows(QModelIndex(), place, place);
        m_order.insert(place, takeSlot(row));
        m_keys.insert(id, rowSortKey(row.info));
        m_unreadTotal += convrules::unreadOf(row.info);
        endInsertRows();
        return;
    }
    // The place counts the row itself when it stands above it.
    const int to = place > from ? place - 1 : place;
    // Stored only after rowOf() has run, which needs the old key to find the row where it still
    // stands.
    m_keys.insert(id, rowSortKey(row.info));
    if (to == from) {
        applyUpdate(to, row);
        return;
    }
    moveRow(from, to, row);
}

void ConversationListModel::moveRow(int from, int to, const convrules::Row &row)
{
    shiftRow(from, to);
    // After the shift the place `to` still holds the old data, so the difference is taken before
    // the next line overwrites it: 5 unread becoming 2 takes 3 off the total.
    m_unreadTotal += convrules::unreadOf(row.info) - convrules::unreadOf(rowAt(to).info);
    rowToChange(to) = row;
    // Covers the rows between as well, since their places changed: a move from 5 to 2 reports rows
    // 2 to 5.
    emit dataChanged(index(std::min(from, to)), index(std::max(from, to)));
}

// Rows are all of one height, so a row that changes place needs no new layout, which a view
// would make over every row: the rows between change, and the persistent indexes (the current
// row, the selection) follow their rows as a move would take them.
void ConversationListModel::shiftRow(int from, int to)
{
    m_order.move(from, to);
    QModelIndexList held;
    QModelIndexList moved;
    // For a move from 4 to 1, an index at 4 goes to 1, those at 1, 2 and 3 go to 2, 3 and 4, and
    // the rest stay.
    for (const QModelIndex &at : persistentIndexList()) {
        const int r = at.row();
        int now = r;
        if (r == from)
            now = to;
        else if (from > to && r >= to && r < from)
            now = r + 1;
        else if (from < to && r > from && r <= to)
            now = r - 1;
        if (now != r) {
            held << at;
            moved << index(now);
        }
    }
    // Changed in one call, so an index arriving at a place is not confused with the one leaving
    // it.
    changePersistentIndexList(held, moved);
}

void ConversationListModel::removeRow(const QString &id)
{
    const int at = rowOf(id);
    if (at < 0)
        return;
    beginRemoveRows(QModelIndex(), at, at);
    // Read before freeSlot() empties the row.
    m_unreadTotal -= convrules::unreadOf(rowAt(at).info);
    freeSlot(m_order.at(at));
    m_order.remove(at);
    m_keys.remove(id);
    endRemoveRows();
}

void ConversationListModel::setRows(const QList<convrules::Row> &wanted)
{
    // For a non-empty list this takes the notice row away, so the diff starts from conversations
    // alone. `wanted` has to be in comesBefore order, as later searches by place depend on it.
    setEmptyRow(wanted.isEmpty());
    if (wanted.isEmpty())
        return;
    const convrules::ShownRows shown{
        int(m_order.size()), [this](int place) -> const convrules::Row & { return rowAt(place); }};
    const QList<convrules::Edit> edits = convrules::diffById(shown, wanted);
    // Edits are applied in order, each to the list as the ones before it left it. Inserts and
    // removes return the index after their run, so they skip the ++i below.
    for (int i = 0; i < edits.size();) {
        const convrules::Edit &edit = edits.at(i);
        switch (edit.kind) {
        case convrules::Edit::Insert:
            i = applyInserts(edits, i, wanted);
            continue;
        case convrules::Edit::Remove:
            i = applyRemoves(edits, i);
            continue;
        case convrules::Edit::Move:
            applyMove(edit, wanted);
            break;
        case convrules::Edit::Update:
            applyUpdate(edit.at, wanted.at(edit.target));
            keyRow(wanted.at(edit.target));
            break;
        }
        ++i;
    }
    // The keys follow the edits: a reload that changed little leaves the table as it was.
    m_unreadTotal = 0;
    // Counted afresh because block inserts and removes leave the total alone.
    for (qsizetype place = 0; place < m_order.size(); ++place)
        m_unreadTotal += convrules::unreadOf(rowAt(int(place)).info);
}

void ConversationListModel::keyRow(const convrules::Row &row)
{
    m_keys.insert(row.info.conversationId, rowSortKey(row.info));
}

// A run of inserts at consecutive places goes in as one block; the first list of a window is one
// such run.
int ConversationListModel::applyInserts(const QList<convrules::Edit> &edits, int first,
                                        const QList<convrules::Row> &wanted)
{
    // Inserts at 3, 4, 5 and 8 give one block from 3 to 5; the 8 is left for the next call.
    int last = first;
    while (last + 1 < edits.size() && edits.at(last + 1).kind == convrules::Edit::Insert &&
           edits.at(last + 1).at == edits.at(last).at + 1)
        ++last;
    const int from = edits.at(first).at;
    const int to = edits.at(last).at;
    beginInsertRows(QModelIndex(), from, to);
    const int count = last - first + 1;
    m_keys.reserve(m_keys.size() + count);
    // Only what the free slots cannot cover needs new room: 10 inserts with 4 free slots reserve 6
    // more.
    if (m_freeSlots.size() < count)
        m_slots.reserve(m_slots.size() + count - m_freeSlots.size());
    m_order.insert(from, count, [&](qsizetype i) {
        const convrules::Row &row = wanted.at(edits.at(first + int(i)).target);
        keyRow(row);
        return takeSlot(row);
    });
    endInsertRows();
    return last + 1;
}

// Removes come from the bottom up, so a run of them is one block of rows.
int ConversationListModel::applyRemoves(const QList<convrules::Edit> &edits, int first)
{
    int last = first;
    while (last + 1 < edits.size() && edits.at(last + 1).kind == convrules::Edit::Remove &&
           edits.at(last + 1).at == edits.at(last).at - 1)
        ++last;
    // The run descends, so its last edit holds the lowest place: removes at 7, 6 and 5 become the
    // block 5 to 7.
    const int from = edits.at(last).at;
    const int to = edits.at(first).at;
    beginRemoveRows(QModelIndex(), from, to);
    for (int i = from; i <= to; ++i) {
        // The id is read from the row, so its key has to go before freeSlot() clears it.
        m_keys.remove(rowAt(i).info.conversationId);
        freeSlot(m_order.at(i));
    }
    m_order.remove(from, to - from + 1);
    endRemoveRows();
    return last + 1;
}

void ConversationListModel::applyMove(const convrules::Edit &edit, const QList<convrules::Row> &wanted)
{
    moveRow(edit.from, edit.at, wanted.at(edit.target));
    keyRow(wanted.at(edit.target));
}

void ConversationListModel::applyUpdate(int at, const convrules::Row &row)
{
    // An equal row sends no signal, so a reload that brings the same data causes no repaint.
    if (rowAt(at) == row)
        return;
    m_unreadTotal += convrules::unreadOf(row.info) - convrules::unreadOf(rowAt(at).info);
    rowToChange(at) = row;
    const QModelIndex changed = index(at);
    emit dataChanged(changed, changed);
}
