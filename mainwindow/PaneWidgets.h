#pragma once

#include <QString>

class QVBoxLayout;
class QHBoxLayout;
class QListWidget;
class QWidget;

// Small pieces the main window's panes share.
namespace panes {

// The 1 px separating line between panes and bars; it lets clicks through.
QWidget *separatorLine(bool vertical);
// A vertical layout on `widget` without margins or spacing.
QVBoxLayout *column(QWidget *widget);
// A fixed-height row widget with a horizontal layout of the given margins and spacing.
QWidget *row(int height, int left, int top, int right, int bottom, int spacing,
             QHBoxLayout **layout);
// The dark popup menu of the chat tool bar's buttons (effects, chains and check-ins).
QString toolMenuSheet();
// The side lists' row list: rounded rows, no focus frame, the thin scroll bar.
QListWidget *rowList();

} // namespace panes
