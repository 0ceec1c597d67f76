/*
 * Clears the focus flag in a copy of the const option, then leaves the painting to
 * QStyledItemDelegate.
 */
#include "mainwindow/NoFocusDelegate.h"

NoFocusDelegate::~NoFocusDelegate() = default;

void NoFocusDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem withoutFocus(option);
    withoutFocus.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, withoutFocus, index);
}
