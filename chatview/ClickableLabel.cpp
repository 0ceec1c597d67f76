/*
 * Reports the picture's file path as soon as the left button goes down; QLabel still handles every
 * press afterwards.
 */
#include "chatview/ClickableLabel.h"

#include <QMouseEvent>

ClickableLabel::ClickableLabel(const QString &filePath, QWidget *parent)
    : QLabel(parent)
    , filePath(filePath)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked(filePath);
    QLabel::mousePressEvent(event);
}
