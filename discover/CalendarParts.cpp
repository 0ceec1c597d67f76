/*
 * Builds the small widgets and style sheet texts that give the calendar's page and dialogs one
 * look. The makers return new widgets without a parent, so the caller has to put each into a
 * layout or under a parent that will own it. Sheets name their colours with $ and pass through
 * palette::sheet, while colours that arrive as hex text go through colorFromHex. Nothing here
 * keeps state between calls.
 */
#include "discover/CalendarParts.h"

#include "core/DarkLooks.h"
#include "core/ElidedLabel.h"
#include "core/Palette.h"
#include "discover/CalendarStyle.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>

namespace calendarui {

namespace {

// Shared base of the arrow and "today" buttons. With NoFocus neither a click nor Tab moves the
// keyboard focus to them, so it stays where the user left it.
QPushButton *flatButton(const QString &text, const QString &sheet)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(sheet);
    return button;
}

} // namespace

QColor colorFromHex(const QString &text, const QColor &fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    // The "#" is put in front of whatever lacks one, so "6366F1" and "#6366F1" give the same
    // colour, while a colour name such as "red" turns into "#red", is invalid and ends in the
    // fallback.
    const QColor colour = QColor::fromString(
        trimmed.startsWith(QLatin1Char('#')) ? trimmed : QLatin1Char('#') + trimmed);
    return colour.isValid() ? colour : fallback;
}

QString rgbaText(const QString &hex, double alpha)
{
    // Only red, green and blue are taken from the text; the opacity is the caller's alone.
    // "6366F1" with 0.15 gives "rgba(99,102,241,0.15)".
    const QColor c = colorFromHex(hex, palette::colour(palette::kAccent));
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(alpha, 'g'));
}

QPushButton *makeNavButton(const QString &text)
{
    QPushButton *button = flatButton(
        text, palette::sheet("QPushButton { background: transparent; border: none; "
                             "color: $discoverTitle; font-size: 18px; }"
                             "QPushButton:hover { color: $accentLight; }"));
    button->setFixedSize(28, 28);
    return button;
}

QLabel *makeViewTitle(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(palette::sheet("QLabel { background: transparent; border: none; "
                                        "color: $discoverTitle; font-size: 15px; "
                                        "font-weight: 600; }"));
    return label;
}

QPushButton *makeTodayButton(const QString &text)
{
    return flatButton(text, palette::sheet("QPushButton { background: transparent; border: none; "
                                           "color: $accent; font-size: 12px; font-weight: 600; "
                                           "padding: 2px 4px; }"));
}

// The minimum width is 1 and not 0 because Qt's layouts read 0 as "not set" and would go back to
// the label's own minimum size hint.
QLabel *makeElidedLabel(const QString &text)
{
    auto *label = new ElidedLabel(text);
    // Any width will do: the text is cut to what the row gives.
    label->setMinimumWidth(1);
    return label;
}

// The three values go into the sheet as given, without palette::sheet, so they must be finished
// style values and not $ names. The border is a whole value, such as "none" or "1px solid
// #6366F1".
QString dialogButtonStyle(const QString &background, const QString &border, const QString &text)
{
    return QStringLiteral("QPushButton { background-color: %1; border: %2; border-radius: 6px; "
                          "color: %3; font-size: 12px; font-weight: 600; padding: 5px 14px; }")
        .arg(background, border, text);
}

QLabel *makeDialogTitle(const QString &text)
{
    auto *label = new QLabel(text);
    // A widget's own sheet wins over its parent's, so the title keeps its size and colour inside a
    // dialog whose dialogSheet sets every QLabel to 12px.
    label->setStyleSheet(
        palette::sheet("QLabel { color: $discoverTitle; font-size: 15px; font-weight: 700; }"));
    return label;
}

QString dialogSheet()
{
    const QString sheet = palette::sheet(
        "QDialog { background-color: $pane; }"
        "QLabel { background: transparent; color: $discoverSoft; font-size: 12px; }"
        "QLineEdit, QComboBox, QDateEdit, QTimeEdit { background-color: $discoverCard; "
        "border: 1px solid $discoverCardBorder; border-radius: 6px; color: $discoverTitle; "
        "font-size: 12px; padding: 4px 6px; }"
        "QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QTimeEdit:focus { "
        "border: 1px solid $accent; }"
        "QLineEdit:disabled, QDateEdit:disabled, QTimeEdit:disabled { color: $discoverMuted; }"
        "QComboBox::drop-down { width: 18px; border: none; }"
        "QComboBox QAbstractItemView { background-color: $discoverCard; color: $discoverTitle; "
        "border: 1px solid $discoverCardBorder; selection-background-color: $calendarModeActive; }"
        "QCheckBox { background: transparent; color: $discoverSoft; font-size: 12px; "
        "spacing: 5px; }"
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { width: 8px; background: transparent; }"
        "QScrollBar::handle:vertical { background: $discoverScrollHandle; border-radius: 4px; "
        "min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
        "QToolButton, QDateEdit::drop-down, QCalendarWidget QWidget { color: $discoverTitle; }"
        "QCalendarWidget QAbstractItemView { background-color: $discoverCard; "
        "selection-background-color: $accent; }");
    // The check box rules are added after the palette pass, so they have to come with their
    // colours already filled in.
    return sheet + darklooks::checkBoxIndicators();
}

} // namespace calendarui
