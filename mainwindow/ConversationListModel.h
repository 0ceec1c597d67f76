#pragma once

#include "core/ListShiftRing.h"
#include "mainwindow/ConversationListRules.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

// The conversation list's rows as the rules make them. A new list reaches the rows by the steps
// of convrules::diffById, so a view keeps its selection and scroll position across a change and
// repaints only what moved or changed. Without conversations it holds the one empty-state row.
// A row that changes place stays in its slot: the change moves its slot's number in the order,
// not the row.
class ConversationListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        PlaceRole = Qt::UserRole, // int: the row's place in the list
        IdRole,                   // QString: the conversation id
        InfoRole,                 // ConversationInfo: the copy the row's menu acts on
        PreviewRole,              // QString: the one-line preview, whole
        TimeRole,
        BadgeRole,     // QString: empty for no badge
        PinnedRole,    // bool
        MentionedRole, // bool
        AvatarRole,    // int: convrules::Row::Avatar
        AvatarUrlRole,
        AvatarLetterRole,
        PlaceholderColourRole, // QString: the placeholder colour of the row's place
        NoticeRole,            // QString: the empty-state row's label; empty on other rows
    };

    // The empty-state row's item text and its label.
    static QString emptyItemText();
    static QString emptyNoticeText();

    explicit ConversationListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Leaves the rows as `wanted`; an empty list shows the empty-state row.
    void setRows(const QList<convrules::Row> &wanted);
    // Only these conversations changed: each row goes to its place by convrules::comesBefore
    // (a new one is inserted), the `gone` ones leave. The other rows are not looked at.
    void updateRows(const QList<convrules::Row> &changed, const QStringList &gone);
    // A copy of the rows, top to bottom.
    QList<convrules::Row> rows() const;
    // The row at `place` (0 <= place < rowCount(), not the empty-state row).
    const convrules::Row &rowAt(int place) const { return m_slots.at(m_order.at(place)); }
    bool showsEmptyRow() const { return m_showsEmptyRow; }
    // The row of the conversation, or -1.
    int rowOf(const QString &id) const;
    // The row shown for the conversation, looked for at `guess` first; -1 when none shows it.
    int shownPlace(const QString &id, int guess) const;
    // The same row itself; null when none shows it.
    const convrules::Row *shownRow(const QString &id, int guess) const;
    // convrules::unreadTotal of the rows' conversations, kept as rows change.
    int unreadTotal() const { return m_unreadTotal; }
    QModelIndex index(int row, int column = 0,
                      const QModelIndex &parent = QModelIndex()) const override;

private:
    void setEmptyRow(bool shown);
    int applyInserts(const QList<convrules::Edit> &edits, int first,
                     const QList<convrules::Row> &wanted);
    int applyRemoves(const QList<convrules::Edit> &edits, int first);
    void applyMove(const convrules::Edit &edit, const QList<convrules::Row> &wanted);
    void applyUpdate(int at, const convrules::Row &row);
    // The row's conversation is found under the row's sort key from now on.
    void keyRow(const convrules::Row &row);
    void placeRow(const convrules::Row &row);
    // The row at `from` goes to `to` as `row`; the rows between shift by one.
    void moveRow(int from, int to, const convrules::Row &row);
    void shiftRow(int from, int to);
    void removeRow(const QString &id);
    // The first row the key would go before: its place in the sorted rows.
    int placeOf(const ConversationInfo &key) const;
    convrules::Row &rowToChange(int place) { return m_slots[m_order.at(place)]; }
    // A slot for a row that comes in, and the slot of one that left.
    int takeSlot(const convrules::Row &row);
    void freeSlot(int slot);
    void clearRows();

    // The rows, each in a slot of its own while it is shown; `m_order` holds their slots top to
    // bottom.
    QList<convrules::Row> m_slots;
    QList<int> m_freeSlots;
    ShiftRing m_order;
    // Each shown conversation's sort key, so its row is found by a binary search.
    QHash<QString, ConversationInfo> m_keys;
    bool m_showsEmptyRow = false;
    int m_unreadTotal = 0;
};
