#pragma once

#include "ai/CardListModel.h"

#include <QJsonArray>

// One row of the memo page's folder view: the row of every memo, a folder, or the notice.
struct MemoFolderRow
{
    enum Kind { AllMemos, Folder, Notice };

    Kind kind = Folder;
    int id = 0;
    QString name; // the notice's text on the notice row
    int count = 0;
};

// The rows of the memo page's folder view once an answer came: first the row of every memo (folder
// id 0, which asks for the memos of no particular folder, those saved without a folder included),
// then one per folder, in the order received, or, when an answer had none, one notice row. A
// folder row holds its id in Qt::UserRole and its name in the role after it; the notice row has
// neither, so it opens nothing and has no menu.
class MemoFolderModel : public CardListModel<MemoFolderRow>
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole,
        NameRole = Qt::UserRole + 1,
        CountRole = Qt::UserRole + 2,    // the memo count as shown: "%1 条"
        AllMemosRole = Qt::UserRole + 4, // true on the row of every memo
    };

    explicit MemoFolderModel(QObject *parent = nullptr);

    // The folder records of the service's answer, or the notice when there are none.
    void setFolders(const QJsonArray &folders, const QString &emptyText);
    // The count the row of every memo shows, kept across new folder answers; none before it
    // is known.
    void setAllMemosCount(int count);

protected:
    QVariant rowData(const MemoFolderRow &row, int role) const override;
    Qt::ItemFlags rowFlags(const MemoFolderRow &row) const override;

private:
    int m_allMemosCount = -1;
};
