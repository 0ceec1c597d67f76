#pragma once

#include "chatview/TranscriptRow.h"
#include "core/ListShiftRing.h"

#include <QAbstractListModel>

#include <deque>
#include <vector>

// The rows of the transcript in display order. The view paints them through TranscriptDelegate;
// nothing here is a widget. A row stays where it was put in memory for its whole life, the order
// kept apart as a ring of slot numbers: an older page going in at the top moves no row already
// shown, and a row keeps the height it was measured at.
class TranscriptModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        MsgIdRole,
        TypeRole,       // TranscriptRow::Type as int
        KindRole,       // BubbleSpec::Kind as int
        IsSelfRole,
        SenderRole,     // the name shown above the bubble
        AvatarTextRole,
        TextRole,       // the text drawn in a text bubble, tip or separator
        QuoteNameRole,
        QuoteTextRole,
        CardLinesRole,  // QStringList
        FailedRole,
        ImagePathRole,
        PlaceholderRole,
        PendingRole,
    };

    explicit TranscriptModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const TranscriptRow &rowAt(int row) const { return m_slots[size_t(m_order.at(row))]; }
    // Inserts at `at` (the end when negative); returns the row's index.
    int insert(TranscriptRow row, int at = -1);
    void removeAt(int row);
    void replaceAt(int row, TranscriptRow replacement);
    void clear();

    // Changes a row in place and tells the view; `resized` drops its measured height.
    template <typename Change>
    void change(int row, Change &&apply, bool resized)
    {
        TranscriptRow &changed = m_slots[size_t(m_order.at(row))];
        apply(changed);
        if (resized)
            changed.height = -1;
        emit dataChanged(index(row), index(row));
    }

    // The first message row carrying that id, -1 for none or an empty id.
    int rowOfId(const QString &msgId) const;
    // The first message row of that sender's message, -1 for none or an empty id.
    int rowOfId(const QString &senderId, const QString &msgId) const;
    // The first row of the user's own message with that id, -1 for none or an empty id.
    int rowOfOwnId(const QString &msgId) const;
    int rowOfKey(quint64 key) const;

private:
    TranscriptRow &slotAt(int row) { return m_slots[size_t(m_order.at(row))]; }

    // A deque: rows added at its end leave the others where they are.
    std::deque<TranscriptRow> m_slots;
    // Slots of removed rows, for the next rows to take.
    std::vector<int> m_freeSlots;
    ShiftRing m_order;
    quint64 m_nextKey = 1;
};
