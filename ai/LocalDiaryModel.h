#pragma once

#include "ai/LocalDiaryRules.h"

#include <QAbstractListModel>
#include <QVector>

// The rows of the local diary list: one card per entry, or, when none is shown, one notice row
// that cannot be selected or clicked.
class LocalDiaryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        DiaryRole = Qt::UserRole, // the entry as compact JSON text; empty for the notice
        IdRole = Qt::UserRole + 1,
        EmojiRole = Qt::UserRole + 2,
        PreviewRole = Qt::UserRole + 3,
        DateRole = Qt::UserRole + 4,
        NoticeRole = Qt::UserRole + 5, // the notice row's text; empty for a card
    };

    using QAbstractListModel::QAbstractListModel;

    // The cards, or the notice when there are none.
    void setCards(QVector<localdiary::Card> cards, const QString &emptyText);
    bool showsNotice() const { return m_cards.isEmpty(); }
    const localdiary::Card &cardAt(int row) const { return m_cards.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QVector<localdiary::Card> m_cards;
    QString m_emptyText;
};
