#include "mainwindow/PaneWidgets.h"

#include "core/Palette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace panes {

QWidget *separatorLine(bool vertical)
{
    auto *w = new QWidget;
    if (vertical)
        w->setFixedWidth(1);
    else
        w->setFixedHeight(1);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setStyleSheet(palette::sheet("background: $separator;"));
    return w;
}

QVBoxLayout *column(QWidget *widget)
{
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QWidget *row(int height, int left, int top, int right, int bottom, int spacing,
             QHBoxLayout **layout)
{
    auto *w = new QWidget;
    w->setFixedHeight(height);
    auto *rowLayout = new QHBoxLayout(w);
    rowLayout->setContentsMargins(left, top, right, bottom);
    rowLayout->setSpacing(spacing);
    *layout = rowLayout;
    return w;
}

QString toolMenuSheet()
{
    return palette::sheet(
        "QMenu { background: $field; border: 1px solid $popupBorder; border-radius: 8px; "
        "padding: 4px; }"
        "QMenu::item { color: $text; font-size: 12px; padding: 8px 24px; border-radius: 4px; }"
        "QMenu::item:selected { background: $effectMenuSelected; }");
}

} // namespace panes
