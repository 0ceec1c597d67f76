#include "mainwindow/ConversationListModel.h"

#include "core/KeyedRows.h"
#include "core/ListShift.h"

#include <QSize>

#include <algorithm>

namespace {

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
    return m_showsEmptyRow ? 1 : int(m_rows.size());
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
        case NoticeRole:
            return emptyNoticeText();
        default:
            return QVariant();
        }
    }
    const convrules::Row &row = m_rows.at(index.row());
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

int ConversationListModel::placeOf(const ConversationInfo &key) const
{
    const auto at = std::lower_bound(m_rows.cbegin(), m_rows.cend(), key,
                                     [](const convrules::Row &row, const ConversationInfo &k) {
                                         return convrules::comesBefore(row.info, k);
                                     });
    return int(at - m_rows.cbegin());
}

int ConversationListModel::rowOf(const QString &id) const
{
    if (id.isEmpty() || m_showsEmptyRow)
        return -1;
    return int(findKeyedRow(
        m_rows, m_keys, id,
        [](const convrules::Row &row) -> const ConversationInfo & { return row.info; },
        convrules::comesBefore));
}

const convrules::Row *ConversationListModel::shownRow(const QString &id, int guess) const
{
    if (m_showsEmptyRow)
        return nullptr;
    if (guess >= 0 && guess < m_rows.size() && m_rows.at(guess).info.conversationId == id)
        return &m_rows.at(guess);
    if (!m_keys.contains(id))
        return nullptr;
    const int at = rowOf(id);
    return at < 0 ? nullptr : &m_rows.at(at);
}

void ConversationListModel::setEmptyRow(bool shown)
{
    if (shown == m_showsEmptyRow)
        return;
    if (shown) {
        if (!m_rows.isEmpty()) {
            beginRemoveRows(QModelIndex(), 0, int(m_rows.size()) - 1);
            m_rows.clear();
            m_keys.clear();
            m_unreadTotal = 0;
            endRemoveRows();
        }
        beginInsertRows(QModelIndex(), 0, 0);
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
    if (m_showsEmptyRow && !changed.isEmpty())
        setEmptyRow(false);
    for (const QString &id : gone)
        removeRow(id);
    for (const convrules::Row &row : changed)
        placeRow(row);
    if (m_rows.isEmpty())
        setEmptyRow(true);
}

void ConversationListModel::placeRow(const convrules::Row &row)
{
    const QString &id = row.info.conversationId;
    const int from = rowOf(id);
    const int place = placeOf(row.info);
    if (from < 0) {
        beginInsertRows(QModelIndex(), place, place);
        m_rows.insert(place, row);
        m_keys.insert(id, rowSortKey(row.info));
        m_unreadTotal += convrules::unreadOf(row.info);
        endInsertRows();
        return;
    }
    // The place counts the row itself when it stands above it.
    const int to = place > from ? place - 1 : place;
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
    m_unreadTotal += convrules::unreadOf(row.info) - convrules::unreadOf(m_rows.at(to).info);
    m_rows[to] = row;
    emit dataChanged(index(std::min(from, to)), index(std::max(from, to)));
}

// Rows are all of one height, so a row that changes place needs no new layout, which a view
// would make over every row: the rows between change, and the persistent indexes (the current
// row, the selection) follow their rows as a move would take them.
void ConversationListModel::shiftRow(int from, int to)
{
    shiftListItem(m_rows, from, to);
    QModelIndexList held;
    QModelIndexList moved;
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
    changePersistentIndexList(held, moved);
}

void ConversationListModel::removeRow(const QString &id)
{
    const int at = rowOf(id);
    if (at < 0)
        return;
    beginRemoveRows(QModelIndex(), at, at);
    m_unreadTotal -= convrules::unreadOf(m_rows.at(at).info);
    m_rows.removeAt(at);
    m_keys.remove(id);
    endRemoveRows();
}

void ConversationListModel::setRows(const QList<convrules::Row> &wanted)
{
    setEmptyRow(wanted.isEmpty());
    if (wanted.isEmpty())
        return;
    const QList<convrules::Edit> edits = convrules::diffById(m_rows, wanted);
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
    for (const convrules::Row &row : std::as_const(m_rows))
        m_unreadTotal += convrules::unreadOf(row.info);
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
    int last = first;
    while (last + 1 < edits.size() && edits.at(last + 1).kind == convrules::Edit::Insert &&
           edits.at(last + 1).at == edits.at(last).at + 1)
        ++last;
    const int from = edits.at(first).at;
    const int to = edits.at(last).at;
    beginInsertRows(QModelIndex(), from, to);
    QList<convrules::Row> block;
    block.reserve(last - first + 1);
    m_keys.reserve(m_keys.size() + last - first + 1);
    for (int i = first; i <= last; ++i) {
        block.append(wanted.at(edits.at(i).target));
        keyRow(block.constLast());
    }
    m_rows.insert(from, block.size(), convrules::Row());
    std::move(block.begin(), block.end(), m_rows.begin() + from);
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
    const int from = edits.at(last).at;
    const int to = edits.at(first).at;
    beginRemoveRows(QModelIndex(), from, to);
    for (int i = from; i <= to; ++i)
        m_keys.remove(m_rows.at(i).info.conversationId);
    m_rows.remove(from, to - from + 1);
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
    if (m_rows.at(at) == row)
        return;
    m_unreadTotal += convrules::unreadOf(row.info) - convrules::unreadOf(m_rows.at(at).info);
    m_rows[at] = row;
    const QModelIndex changed = index(at);
    emit dataChanged(changed, changed);
}
