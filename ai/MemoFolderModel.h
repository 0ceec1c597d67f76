#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QVector>

// The rows of the memo page's folder view once an answer came: first the row of every memo (folder
// id 0, which asks for the memos of no particular folder, those saved without a folder included),
// then one per folder, in the order received, or, when an answer had none, one notice row. A
// folder row holds its id in Qt::UserRole and its name in the role after it; the notice row has
// neither, so it opens nothing and has no menu.
class MemoFolderModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole,
        NameRole = Qt::UserRole + 1,
        CountRole = Qt::UserRole + 2,    // the memo count as shown: "%1 条"
        NoticeRole = Qt::UserRole + 3,   // the notice row's text; empty for a folder
        AllMemosRole = Qt::UserRole + 4, // true on the row of every memo
    };

    using QAbstractListModel::QAbstractListModel;

    // The folder records of the service's answer, or the notice when there are none.
    void setFolders(const QJsonArray &folders, const QString &emptyText);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int folderRows() const;

    struct Folder
    {
        int id = 0;
        QString name;
        int count = 0;
    };

    QVector<Folder> m_folders;
    QString m_emptyText;
    bool m_answered = false;
};
