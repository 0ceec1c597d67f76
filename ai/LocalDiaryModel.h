#pragma once

#include "ai/CardListModel.h"
#include "ai/LocalDiaryRules.h"

// The rows of the local diary list: one card per entry, or, when none is shown, one notice row
// that cannot be selected or clicked.
class LocalDiaryModel : public CardListModel<localdiary::Card>
{
    Q_OBJECT

public:
    enum Role {
        DiaryRole = Qt::UserRole, // the entry as compact JSON text; empty for the notice
        IdRole = Qt::UserRole + 1,
        EmojiRole = Qt::UserRole + 2,
        PreviewRole = Qt::UserRole + 3,
        DateRole = Qt::UserRole + 4,
    };

    explicit LocalDiaryModel(QObject *parent = nullptr);

    // The cards, or the notice when there are none.
    void setCards(QVector<localdiary::Card> cards, const QString &emptyText);

protected:
    QVariant rowData(const localdiary::Card &card, int role) const override;
};
