/*
 * Empties a layout by taking its first item until none is left; a nested layout is emptied first,
 * since deleting its item deletes that layout.
 */
#include "discover/LayoutClearing.h"

#include <QLayout>
#include <QLayoutItem>
#include <QWidget>

namespace discoverui {

void clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *nested = item->layout()) {
            clearLayout(nested);
        }
        delete item;
    }
}

} // namespace discoverui
