#pragma once

#include "discover/LayoutClearing.h"

#include <QColor>
#include <QString>

class QLabel;
class QLayout;
class QPushButton;

// Widgets and style texts the calendar page, its views and its two dialogs share.
namespace calendarui {

using discoverui::clearLayout;
// "RRGGBB" or "#RRGGBB"; blank or unreadable text gives the fallback.
QColor colorFromHex(const QString &text, const QColor &fallback);
// "rgba(r,g,b,a)" of colorFromHex(text, accent), the alpha in its shortest form.
QString rgbaText(const QString &hex, double alpha);

QPushButton *makeNavButton(const QString &text);
QLabel *makeViewTitle(const QString &text);
QPushButton *makeTodayButton(const QString &text);
// A one-line label that ends in "…" when its text does not fit.
QLabel *makeElidedLabel(const QString &text);

// The calendar dialogs' buttons and title.
QString dialogButtonStyle(const QString &background, const QString &border, const QString &text);
QLabel *makeDialogTitle(const QString &text);
// The style sheet both calendar dialogs carry.
QString dialogSheet();

} // namespace calendarui
