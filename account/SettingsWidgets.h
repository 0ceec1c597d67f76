#pragma once

#include <QString>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The one look of the settings item pages: the page itself, titles, cards, switches and buttons.
namespace settingsui {

// Makes `page` an item page (background of the content pane, margins 40, spacing 20) under the
// object name and returns its layout.
QVBoxLayout *itemLayout(QWidget *page, const QString &objectName);
// 20 px, weight 600.
QLabel *title(const QString &text);
// A word-wrapped note in the given size and palette colour ("$sectionTitle" and the like).
QLabel *note(const QString &text, int pixelSize, const char *colour);
// A switch: a check box drawn as a 44 x 24 pill, accent when on.
QCheckBox *switchBox(bool checked);
// Plain text in a style sheet of palette names, under the object name if one is given.
QLabel *plainLabel(const QString &text, const char *styleSheet, const QString &name = QString());
// A centred label in a style sheet of palette names.
QLabel *centred(const QString &text, const char *styleSheet);
// A card of the given height with its row layout (margins 16, 0, 16, 0).
QWidget *card(int height, QHBoxLayout **row);
// A card with a 14 px caption that takes the width, then `trailing` on the right.
QWidget *captionCard(int height, const QString &caption, QWidget *trailing);
// The 44 px accent button of the simple pages.
QPushButton *accentButton(const QString &text);
// The 40 px left-aligned accent button of the background and automation pages.
QPushButton *roundButton(const QString &text);

// 22 px bold white: the heading of the account pages.
QLabel *heading(const QString &text);
// A dark one-line field: 8 px radius, 14 px text, accent border while focused.
QLineEdit *field(const QString &placeholder);
// A frameless, transparent scroll area that never scrolls sideways, over a column of the given
// spacing whose layout goes to *column.
QScrollArea *scrollColumn(int spacing, QVBoxLayout **column);
// The 54 px bar atop the wallet pages: the pane colour, side margins 16, the 16 px title; a faint
// line under it when asked.
QWidget *headerBar(const QString &text, bool underline);
// A 56 x 30 button of a list row: `colour` text on its faint `fill`, radius 15.
QPushButton *rowButton(const QString &text, const char *colour, const char *fill);

} // namespace settingsui
