#pragma once

#include "ai/MemoRules.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QVector>

// The rows of the memo page's memo view: one card per memo, in the order received, or, when an
// answer had none, one notice row that cannot be clicked.
class MemoListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        MemoRole = Qt::UserRole, // the memo's record (QJsonObject); empty for the notice
        IdRole = Qt::UserRole + 1,
        PreviewRole = Qt::UserRole + 2,
        DateRole = Qt::UserRole + 3,
        NoticeRole = Qt::UserRole + 4, // the notice row's text; empty for a card
    };

    using QAbstractListModel::QAbstractListModel;

    // The memo records of the service's answer, or the notice when there are none.
    void setMemos(const QJsonArray &memos, const QString &emptyText);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Memo
    {
        QJsonObject record;
        memorules::MemoCard card;
    };

    QVector<Memo> m_memos;
    QString m_emptyText;
};
