#pragma once

#include "mainwindow/RowPainter.h"

#include <QAbstractItemDelegate>
#include <QColor>
#include <QMargins>

// Paints the rows of a BadgeRowModel: the hovered row's background, the badge (the picture when
// there is one, else its letter on the badge's colour), the name and the second line.
class BadgeRowDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    struct Look
    {
        int rowHeight = 40;
        QMargins itemMargins;  // between the item and the row it paints
        QMargins rowPadding;   // between the row and its badge and texts
        int badgeSize = 28;
        int badgeRadius = 14;  // half the size makes a round badge
        int badgeFontSize = 13;
        QFont::Weight badgeWeight = QFont::Normal;
        int everyoneFontSize = 14;
        QFont::Weight everyoneWeight = QFont::Bold;
        QColor badgeFill;
        QColor everyoneFill;
        int spacing = 10; // between the badge and the texts
        int nameFontSize = 13;
        QColor nameColour;
        int detailFontSize = 12;
        QColor detailColour;
        int lineGap = 2;
        QColor hoverFill;
        int hoverRadius = 0;
    };

    explicit BadgeRowDelegate(Look look, QObject *parent = nullptr);

    void setAvatarPicture(rowpaint::AvatarPicture picture);
    const Look &look() const { return m_look; }

    // Where a row's badge, name and second line go, in the view's coordinates.
    QRect badgeRect(const QRect &itemRect) const;
    QRect nameRect(const QRect &itemRect, bool withDetail) const;
    QRect detailRect(const QRect &itemRect) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintBadge(QPainter *painter, const QRect &badge, const QModelIndex &index,
                    const QFont &base) const;
    int lineHeight(int fontSize, const QFont &base) const;

    Look m_look;
    rowpaint::AvatarPicture m_avatarPicture;
};
