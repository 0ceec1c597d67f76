#pragma once

#include <QAbstractItemDelegate>

class QPainter;

// Paints the rows of a SearchResultModel as the result page shows them: a section's title bar,
// contacts and teams with their round avatar and two lines, chat records with the conversation's
// name, time and preview, the keyword's matches in the accent colour, and a line under each
// result. Avatars come from AvatarLoader's painted pictures; nothing here is a widget.
class SearchResultDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
