#pragma once

#include "core/Records.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The rows of the global search's result page, for SearchResultDelegate to paint: section
// titles, contacts, teams, chat records, the "more" row under the records and the notice that
// nothing was found. A search replaces all rows at once.
class SearchResultModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Kind { SectionTitle, Contact, Team, Record, More, Empty };
    enum Role {
        KindRole = Qt::UserRole + 1,
        SubtitleRole, // the second line (a record's preview)
        TimeRole,     // a record's time
        InitialRole,  // the avatar's letter while there is no picture
        AvatarUrlRole,
        PictureFileRole, // a local picture file that stands for the avatar
        OnPaneRole, // the row lies on the pane's colour (contacts and teams), not the content's
        SubtitleMarkedRole, // the second line shows the keyword's matches too
    };

    struct Row
    {
        Kind kind = SectionTitle;
        QString title; // DisplayRole
        QString subtitle;
        bool subtitleMarked = false;
        QString time;
        QString initial;
        QString avatarUrl;
        QString pictureFile;
        bool onPane = false;
        QString conversationId;
        FriendInfo contact;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QString &keyword, const QList<Row> &rows);
    // The keyword whose matches the titles (and marked second lines) show.
    QString keyword() const { return m_keyword; }
    const Row &row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString m_keyword;
    QList<Row> m_rows;
};
