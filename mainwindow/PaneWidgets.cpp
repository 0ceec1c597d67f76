/*
 * Builds the styled widgets, layouts and style text that the main window's panes are put together
 * from. Nothing is kept between calls: each widget comes back without a parent, so it belongs to
 * the caller until a layout or parent takes it. scrollingColumn fills a page through column, and
 * row hands back its widget and, through an out parameter, the layout to fill. Style text passes
 * through palette::sheet, so colours are written as $names rather than values.
 */
#include "mainwindow/PaneWidgets.h"

#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/RowListView.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace panes {

namespace {

constexpr int kSearchHeight = 34;
constexpr int kIconButtonSize = 40;
constexpr int kSmallIconSize = 17;

} // namespace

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
    // The constructor installs the layout on the widget. Qt refuses a second layout, so call this
    // once for a widget that has none yet.
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QWidget *scrollingColumn(QWidget *page, const char *name)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the viewport's width. With the horizontal bar off, anything
    // wider than the viewport can't be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(palette::sheet(palette::kThinScrollBarSheet));
    auto *inner = new QWidget;
    inner->setObjectName(QString::fromLatin1(name));
    // The scroll area takes ownership of the inner widget, and the page's layout then takes the
    // scroll area, so the page deletes both.
    scroll->setWidget(inner);
    column(page)->addWidget(scroll);
    return inner;
}

QWidget *row(int height, int left, int top, int right, int bottom, int spacing,
             QHBoxLayout **layout)
{
    auto *w = new QWidget;
    // The height includes the margins: 60 with 10 above and 10 below leaves 40 px for the
    // contents. `layout` is written without a check, so it must not be null.
    w->setFixedHeight(height);
    auto *rowLayout = new QHBoxLayout(w);
    rowLayout->setContentsMargins(left, top, right, bottom);
    rowLayout->setSpacing(spacing);
    *layout = rowLayout;
    return w;
}

QLineEdit *searchField(const QString &placeholder, const char *padding)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setFixedHeight(kSearchHeight);
    // The transparent border at rest is as wide as the focus border, so the text doesn't shift
    // when the field gains focus.
    edit->setStyleSheet(
        palette::sheet("QLineEdit { border: 1px solid transparent; border-radius: 12px; padding: "
                       "%1; background: $field; font-size: 12px; color: $text; }"
                       "QLineEdit:focus { border: 1px solid $accent; }")
            .arg(QLatin1String(padding)));
    return edit;
}

QPushButton *iconButton(const QString &iconFile, const QString &toolTip)
{
    auto *button = new QPushButton;
    button->setAttribute(Qt::WA_StyledBackground);
    button->setFixedSize(kIconButtonSize, kIconButtonSize);
    button->setToolTip(toolTip);
    // Without an icon file the button stays blank, and the caller can give it text, which the
    // sheet's colours then apply to.
    if (!iconFile.isEmpty()) {
        button->setIcon(QIcon(paths::iconPath(iconFile)));
        button->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    }
    button->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; color: $textMuted; border: none; border-radius: "
        "8px; }"
        "QPushButton:hover { background: $overlayHover; color: $textSecondary; }"
        "QPushButton:pressed { background: $overlayFaint; }"));
    return button;
}

QString toolMenuSheet()
{
    return palette::sheet(
        "QMenu { background: $field; border: 1px solid $popupBorder; border-radius: 8px; "
        "padding: 4px; }"
        "QMenu::item { color: $text; font-size: 12px; padding: 8px 24px; border-radius: 4px; }"
        "QMenu::item:selected { background: $effectMenuSelected; }");
}

QListView *rowView()
{
    // RowListView repaints cheaply on data changes only once the caller has set uniformItemSizes.
    auto *view = new RowListView;
    view->setFocusPolicy(Qt::NoFocus);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Move events without a pressed button and hover events on the viewport let the view know the
    // row under the pointer.
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->setStyleSheet(
        palette::sheet("QListView { border: none; background: transparent; outline: none; color: "
                       "$text; }") +
        palette::sheet(palette::kThinScrollBarSheet));
    return view;
}

} // namespace panes
