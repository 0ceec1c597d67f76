#pragma once

#include "ai/CardListModel.h"
#include "ai/MemoRules.h"

#include <QJsonArray>
#include <QJsonObject>

// One memo of the memo page's memo view: its record and its card's texts.
struct MemoRow
{
    QJsonObject record;
    memorules::MemoCard card;
};

// The rows of the memo page's memo view: one card per memo, in the order received, or, when an
// answer had none, one notice row that cannot be clicked.
class MemoListModel : public CardListModel<MemoRow>
{
    Q_OBJECT

public:
    enum Role {
        MemoRole = Qt::UserRole, // the memo's record (QJsonObject); empty for the notice
        IdRole = Qt::UserRole + 1,
        PreviewRole = Qt::UserRole + 2,
        DateRole = Qt::UserRole + 3,
    };

    explicit MemoListModel(QObject *parent = nullptr);

    // The memo records of the service's answer, or the notice when there are none.
    void setMemos(const QJsonArray &memos, const QString &emptyText);

protected:
    QVariant rowData(const MemoRow &memo, int role) const override;
};
