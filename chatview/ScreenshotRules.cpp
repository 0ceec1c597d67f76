/*
 * Plain arithmetic that turns the overlay's mouse points into a selection, its device-pixel size
 * and the places of buttons and handles.
 */
#include "chatview/ScreenshotRules.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>

namespace shotrules {

QRect selectionRect(const QPoint &press, const QPoint &current)
{
    return {std::min(press.x(), current.x()), std::min(press.y(), current.y()),
            std::abs(press.x() - current.x()), std::abs(press.y() - current.y())};
}

bool isSelection(const QRect &selection)
{
    return selection.width() > kMinSelection && selection.height() > kMinSelection;
}

QRect deviceRect(const QRect &selection, qreal ratio)
{
    // Each value is rounded by itself: at ratio 1.5 a left of 3 and a width of 5 become 5 and 8.
    return {qRound(selection.left() * ratio), qRound(selection.top() * ratio),
            qRound(selection.width() * ratio), qRound(selection.height() * ratio)};
}

QString sizeText(const QRect &selection, qreal ratio)
{
    return QStringLiteral("%1 x %2")
        .arg(qRound(selection.width() * ratio))
        .arg(qRound(selection.height() * ratio));
}

QPoint confirmButtonPos(const QRect &selection, const QSize &overlay)
{
    // On an overlay 800 high, a bottom of 762 puts the 32 px button at 768, where it just fits; a
    // bottom of 763 moves it above the selection.
    const int y =
        selection.bottom() + 37 >= overlay.height() ? selection.top() - 38 : selection.bottom() + 6;
    const int x =
        selection.right() <= overlay.width() ? selection.right() - 70 : overlay.width() - 76;
    return {std::max(x, 4), y};
}

QList<QRect> handleRects(const QRect &selection)
{
    const QPoint corners[] = {selection.topLeft(), selection.topRight(), selection.bottomLeft(),
                              selection.bottomRight()};
    QList<QRect> handles;
    // A handle reaches from 3 px before its corner to 2 px after it.
    for (const QPoint &c : corners)
        handles.append(QRect(c - QPoint(3, 3), QSize(kHandleSize, kHandleSize)));
    return handles;
}

} // namespace shotrules
