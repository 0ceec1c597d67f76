#pragma once

#include "mainwindow/RowPainter.h"

#include <QAbstractItemDelegate>

// Paints the rows of a ContactListModel: letter headers, friends with their avatar and name, and
// notices.
class ContactListDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    void setAvatarPicture(rowpaint::AvatarPicture picture);

    // Where a friend row's avatar and name go, in the view's coordinates.
    static QRect avatarRect(const QRect &itemRect);
    static QRect nameRect(const QRect &itemRect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintFriend(QPainter *painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index) const;

    rowpaint::AvatarPicture m_avatarPicture;
};
