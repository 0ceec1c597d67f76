/*
 * Builds the styled widgets that the settings pages are put together from. Style sheets are
 * written with palette names such as $accent, which palette::sheet replaces with colours before Qt
 * sees them. Apart from itemLayout, which dresses a page it is given, the functions return new
 * widgets without a parent, so the caller owns them until a layout or parent takes them.
 * Containers limit their style to their own object name, so that it doesn't spread to the widgets
 * inside.
 */
#include "account/SettingsWidgets.h"

#include "core/Palette.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace settingsui {

QVBoxLayout *itemLayout(QWidget *page, const QString &objectName)
{
    page->setObjectName(objectName);
    // A QWidget subclass paints a style sheet background only with this attribute set.
    page->setAttribute(Qt::WA_StyledBackground);
    // The selector uses the name set above, so renaming the page later would lose its background.
    page->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }")
                            .arg(objectName, QLatin1String(palette::kContent)));
    // Constructing the layout on the page installs it, so the page must not have a layout already.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);
    return layout;
}

QLabel *title(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("itemTitle"));
    // Keeps Qt from guessing the format: text that looks like markup is shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(palette::sheet(
        "color: $menuText; font-size: 20px; font-weight: 600; background: transparent;"));
    return label;
}

QLabel *note(const QString &text, int pixelSize, const char *colour)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // `colour` is a palette name and goes through palette::sheet by itself; the size fills the
    // second place.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                             .arg(palette::sheet(colour))
                             .arg(pixelSize));
    return label;
}

QLabel *plainLabel(const QString &text, const char *styleSheet, const QString &name)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(palette::sheet(styleSheet));
    // Without a name the label keeps an empty object name, and lookups by name don't find it.
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel *centred(const QString &text, const char *styleSheet)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(palette::sheet(styleSheet));
    return label;
}

QCheckBox *switchBox(bool checked)
{
    auto *box = new QCheckBox;
    box->setCursor(Qt::PointingHandCursor);
    // Set before the caller can connect to the box, so the starting state doesn't reach its
    // handlers as a change.
    box->setChecked(checked);
    // The radius of 12 is half the height of 24, which rounds the ends fully. The image is turned
    // off so that no tick is drawn over the pill.
    box->setStyleSheet(
        palette::sheet("QCheckBox { background: transparent; spacing: 0px; }"
                       "QCheckBox::indicator { width: 44px; height: 24px; border-radius: 12px; "
                       "background: $switchOff; image: none; }"
                       "QCheckBox::indicator:checked { background: $accent; }"));
    return box;
}

QWidget *card(int height, QHBoxLayout **row)
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("settingsCard"));
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setFixedHeight(height);
    widget->setStyleSheet(
        palette::sheet("QWidget#settingsCard { background: $pane; border-radius: 10px; }"));
    auto *layout = new QHBoxLayout(widget);
    // No margin above or below, so the row has the card's full height to centre its widgets in.
    layout->setContentsMargins(16, 0, 16, 0);
    // A caller that doesn't need the row may pass null; the layout belongs to the card either way.
    if (row)
        *row = layout;
    return widget;
}

QWidget *captionCard(int height, const QString &caption, QWidget *trailing)
{
    QHBoxLayout *row = nullptr;
    QWidget *widget = card(height, &row);
    auto *label = new QLabel(caption);
    label->setStyleSheet(
        palette::sheet("color: $menuText; font-size: 14px; background: transparent;"));
    // The stretch of 1 gives the caption the spare width and pushes `trailing` to the right edge.
    row->addWidget(label, 1);
    // Adding it makes the card its parent, so it is deleted with the card. Null leaves a card with
    // just the caption.
    if (trailing)
        row->addWidget(trailing);
    return widget;
}

QPushButton *accentButton(const QString &text)
{
    auto *button = new QPushButton(text);
    // Fixed to match the radius of 22 below; changing one without the other spoils the round ends.
    button->setFixedHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; font-size: 15px; font-weight: 500; "
        "border: none; border-radius: 22px; }"
        "QPushButton:hover { background: $accentLight; }"));
    return button;
}

QPushButton *roundButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    // Maximum caps the width at the size hint, so the button stays as wide as its text and padding
    // instead of filling the column.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    button->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; font-size: 14px; border: none; "
        "border-radius: 20px; padding: 0px 28px; }"
        "QPushButton:hover { background: $accentHover; }"));
    return button;
}

QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    // title and headerBar use the same object name, so code can find a page's title by name
    // whichever style it has.
    label->setObjectName(QStringLiteral("itemTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(palette::sheet(
        "color: $onAccent; font-size: 22px; font-weight: bold; background: transparent;"));
    return label;
}

QLineEdit *field(const QString &placeholder)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    // The height comes from the palette, shared with whatever else uses that constant.
    edit->setFixedHeight(palette::kFieldHeight);
    edit->setStyleSheet(palette::sheet(
        "QLineEdit { background: $field; color: $text; font-size: 14px; border: 1px solid "
        "$separator; border-radius: 8px; padding: 0px 12px; }"
        "QLineEdit:focus { border: 1px solid $accent; }"));
    return edit;
}

QScrollArea *scrollColumn(int spacing, QVBoxLayout **column)
{
    auto *area = new QScrollArea;
    // The content follows the viewport's width, which matters because there is no horizontal bar
    // to reach anything wider.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The joined byte array is a temporary that lives until the whole statement ends, so the
    // pointer is valid during the call.
    area->setStyleSheet(palette::sheet(
        (QByteArrayLiteral("QScrollArea { background: transparent; border: none; }") +
         palette::kThinScrollBarSheet)
            .constData()));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("scrollColumn"));
    content->setStyleSheet(QStringLiteral("QWidget#scrollColumn { background: transparent; }"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // The area takes ownership of the content. The content's layout has to be in place before this
    // call, or the content may not show.
    area->setWidget(content);
    // Has to follow setWidget, which switches the content's background filling on; done earlier,
    // the content would be filled again and hide what lies behind the area.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // Rows go into this column, not into the area itself. Null is accepted when the caller doesn't
    // need it.
    if (column)
        *column = layout;
    return area;
}

QWidget *headerBar(const QString &text, bool underline)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("headerBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(54);
    // The line is the bar's own bottom border, so it lies inside the fixed 54 px.
    bar->setStyleSheet(palette::sheet(underline ? "QWidget#headerBar { background: $pane; "
                                                  "border-bottom: 1px solid $separator; }"
                                                : "QWidget#headerBar { background: $pane; }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("itemTitle"));
    label->setStyleSheet(palette::sheet(
        "color: $text; font-size: 16px; font-weight: 600; background: transparent;"));
    row->addWidget(label);
    // Takes the spare width, which keeps the title at the left; widgets the caller adds to the row
    // afterwards land at the right.
    row->addStretch();
    return bar;
}

QPushButton *rowButton(const QString &text, const char *colour, const char *fill)
{
    auto *button = new QPushButton(text);
    button->setFixedSize(56, 30);
    button->setCursor(Qt::PointingHandCursor);
    // Both colours are palette names resolved one by one, then filled in together. The radius of
    // 15 is half the fixed height of 30.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                         "border-radius: 15px; font-size: 13px; }")
                              .arg(palette::sheet(colour), palette::sheet(fill)));
    return button;
}

} // namespace settingsui
