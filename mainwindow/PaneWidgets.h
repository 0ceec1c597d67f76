#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QListView;
class QWidget;

// Small pieces the main window's panes share.
namespace panes {

// Puts a picture into a label: (label, url, fallback text, size). Pages take one from the window,
// which owns the avatar cache; without one a label keeps its fallback text.
using AvatarFill = std::function<void(QLabel *, const QString &, const QString &, int)>;

// The 1 px separating line between panes and bars; it lets clicks through.
QWidget *separatorLine(bool vertical);
// A vertical layout on `widget` without margins or spacing.
QVBoxLayout *column(QWidget *widget);
// A page whose column is taller than the content pane: `page` is filled by a scroll area with the
// thin scroll bar, and the returned widget, named `name`, is the column inside it.
QWidget *scrollingColumn(QWidget *page, const char *name);
// A fixed-height row widget with a horizontal layout of the given margins and spacing.
QWidget *row(int height, int left, int top, int right, int bottom, int spacing,
             QHBoxLayout **layout);
// The rounded search field at the top of a side list; `padding` is its CSS padding.
QLineEdit *searchField(const QString &placeholder, const char *padding);
// The small square button beside a search field, with an icon file from the icons folder.
QPushButton *iconButton(const QString &iconFile, const QString &toolTip);
// The dark popup menu of the chat tool bar's buttons (effects, chains and check-ins).
QString toolMenuSheet();
// The side lists' view: single selection, rows lit under the pointer, no keyboard focus, the
// thin scroll bar. Its delegate paints the rows.
QListView *rowView();

} // namespace panes
