#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVector>

// The base of the AI folder's card lists: rows of one record type, replaced all at once, and,
// when a list has no rows and was given a notice, one notice row in their place. A subclass
// answers the roles of its record and, where its rows differ, their flags.
template<typename Row>
class CardListModel : public QAbstractListModel
{
public:
    enum { NoticeRole = Qt::UserRole + 32 }; // the notice row's text; empty for a card

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        return showsNotice() ? 1 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (showsNotice())
            return role == NoticeRole || role == Qt::DisplayRole ? QVariant(m_notice) : QVariant();
        return rowData(m_rows.at(index.row()), role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return Qt::NoItemFlags;
        return showsNotice() ? m_noticeFlags : rowFlags(m_rows.at(index.row()));
    }

    bool showsNotice() const { return m_rows.isEmpty() && !m_notice.isEmpty(); }
    const QVector<Row> &rows() const { return m_rows; }
    // No rows and no notice, as before the first answer.
    void reset() { setRows({}); }

protected:
    explicit CardListModel(Qt::ItemFlags noticeFlags, QObject *parent = nullptr)
        : QAbstractListModel(parent)
        , m_noticeFlags(noticeFlags)
    {}

    void setRows(QVector<Row> rows, const QString &notice = QString())
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_notice = notice;
        endResetModel();
    }

    virtual QVariant rowData(const Row &row, int role) const = 0;
    virtual Qt::ItemFlags rowFlags(const Row &) const
    {
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    QVector<Row> m_rows;
    QString m_notice;
    Qt::ItemFlags m_noticeFlags = Qt::ItemIsEnabled;
};
