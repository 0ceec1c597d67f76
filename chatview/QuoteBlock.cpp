#include "chatview/QuoteBlock.h"

#include <QMouseEvent>

QuoteBlock::QuoteBlock(QWidget *parent)
    : QWidget(parent)
{
    // The style sheet selects the block by its class name and paints its rounded background.
    setAttribute(Qt::WA_StyledBackground, true);
    setCursor(Qt::PointingHandCursor);
}

void QuoteBlock::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QWidget::mousePressEvent(event);
}
