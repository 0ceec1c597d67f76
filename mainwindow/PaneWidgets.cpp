#include "mainwindow/PaneWidgets.h"

#include "core/Palette.h"
#include "mainwindow/NoFocusDelegate.h"

#include <QHBoxLayout>
#include <QListWidget>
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

QListWidget *rowList()
{
    auto *list = new QListWidget;
    list->setItemDelegate(new NoFocusDelegate(list));
    list->setFocusPolicy(Qt::NoFocus);
    list->setStyleSheet(
        palette::sheet(
            "QListWidget { border: none; background: transparent; outline: none; color: $text; }"
            "QListWidget::item { padding: 0px; margin: 2px 6px; border-radius: 10px; border: "
            "none; }"
            "QListWidget::item:selected { background: $rowSelected; }"
            "QListWidget::item:hover { background: $rowHover; }") +
        palette::sheet(palette::kThinScrollBarSheet));
    return list;
}

} // namespace panes
