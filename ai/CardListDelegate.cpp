/*
 * Gives the rows of an item view the behaviour of buttons. Pointer moves reach eventFilter()
 * through the viewport and end in pointerAt(), which stores the point and sets the cursor; presses
 * and releases on a row reach editorEvent(), which decides on a click and calls the subclass's
 * cardClicked(). The stored point and the pressed row are the shared state that cardFill() turns
 * into a colour when a subclass paints, so changes to them are followed by a viewport update.
 */
#include "ai/CardListDelegate.h"

#include "ai/CardPaint.h"
#include "core/Palette.h"

#include <QAbstractItemView>
#include <QMouseEvent>

CardListDelegate::CardListDelegate(QAbstractItemView *view)
    : QAbstractItemDelegate(view)
    , m_view(view)
{
    view->viewport()->setAttribute(Qt::WA_Hover);
    // Without tracking, moves would arrive only while a mouse button is held, and hovering would
    // go unnoticed.
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

QRect CardListDelegate::cardRect(const QRect &itemRect)
{
    return cardpaint::cardRect(itemRect);
}

int CardListDelegate::itemHeight(int cardHeight)
{
    return cardpaint::itemHeight(cardHeight);
}

bool CardListDelegate::isCard(const QModelIndex &index)
{
    return index.isValid() && index.flags().testFlag(Qt::ItemIsSelectable);
}

// The font is not needed for a whole card; an override can use it to measure a smaller clickable
// area.
bool CardListDelegate::clickableAt(const QPoint &pos, const QRect &itemRect, const QFont &,
                                   const QModelIndex &index) const
{
    return isCard(index) && cardRect(itemRect).contains(pos);
}

// The pointer is tested first, so a pressed card dragged off looks at rest and looks pressed again
// when the pointer returns.
QColor CardListDelegate::cardFill(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    if (!cardRect(option.rect).contains(m_hoverPoint))
        return palette::colour(palette::kOverlayFaint);
    return palette::colour(m_pressed == index ? palette::kPickHover : palette::kOverlaySubtle);
}

// The pressed row is kept as a persistent index, so rows inserted or removed above it between
// press and release do not turn the click into one on another row. A press off the clickable area
// clears it, and the release then clicks nothing.
bool CardListDelegate::editorEvent(QEvent *event, QAbstractItemModel *,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (!press && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = mouse->position().toPoint();
    const bool onCard = mouse->button() == Qt::LeftButton && index.isValid() &&
                        clickableAt(pos, option.rect, option.font, index);
    if (press) {
        m_pressed = onCard ? QPersistentModelIndex(index) : QPersistentModelIndex();
        m_view->viewport()->update();
        return false;
    }
    const bool clicked = onCard && m_pressed == index;
    // Cleared before cardClicked(), so no card stays pressed whatever the handler does to the
    // list.
    m_pressed = QPersistentModelIndex();
    m_view->viewport()->update();
    if (clicked)
        cardClicked(pos, option, index);
    return clicked;
}

// Watches only the viewport, and never asks the view anything for events it leaves alone: the
// viewport still sends some while the view around it is being destroyed.
bool CardListDelegate::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        pointerAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        // The starting value of the hover point, standing for no pointer over the list.
        pointerAt(QPoint(-1, -1));
        break;
    case QEvent::MouseButtonRelease: {
        // A release off every row never reaches editorEvent.
        const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
        // The filter sees the release before the view does. On a valid row the pressed index must
        // survive, because editorEvent() still has to compare it.
        if (!m_view->indexAt(pos).isValid())
            m_pressed = QPersistentModelIndex();
        break;
    }
    default:
        break;
    }
    // The events are only watched: returning true would keep them from the view and stop its own
    // handling.
    return false;
}

void CardListDelegate::pointerAt(const QPoint &point)
{
    m_hoverPoint = point;
    const QModelIndex index = m_view->indexAt(point);
    const bool overCard =
        index.isValid() && clickableAt(point, m_view->visualRect(index), m_view->font(), index);
    if (overCard)
        m_view->viewport()->setCursor(Qt::PointingHandCursor);
    else
        m_view->viewport()->unsetCursor();
    // Both the card left and the card entered may change colour, so the whole viewport is
    // repainted.
    m_view->viewport()->update();
}
