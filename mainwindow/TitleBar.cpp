/*
 * Builds a fixed-height strip with the title on the left and two flat buttons on the right, and
 * turns their clicks into signals. The bar does not minimise or close anything itself: whoever
 * holds it connects to the signals and acts on them.
 */
#include "mainwindow/TitleBar.h"

#include "core/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kTitleBarHeight = 36;

// The button is made without a parent; the bar's layout gives it one when it is added. The hover
// rules follow the base rule in one joined sheet.
QPushButton *titleButton(const QString &text, const char *hoverSheet)
{
    auto *button = new QPushButton(text);
    button->setFixedSize(32, 26);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet("QPushButton { background: transparent; color: "
                                         "$textSecondary; border: none; border-radius: 6px; "
                                         "font-size: 13px; }") +
                          palette::sheet(hoverSheet));
    return button;
}

} // namespace

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(kTitleBarHeight);
    // A QWidget subclass paints its style sheet's background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the background and the border line off the label and buttons
    // inside.
    setStyleSheet(palette::sheet(
        "QWidget#titleBar { background: $content; border-bottom: 1px solid $overlayFaint; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 8, 0);
    layout->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Nuvarin"));
    title->setObjectName(QStringLiteral("windowTitleLabel"));
    // Mouse events go past the label to the bar beneath, as if the text were not there.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setStyleSheet(
        palette::sheet("color: $textSecondary; font-size: 12px; background: transparent;"));
    layout->addWidget(title);
    layout->addStretch();
    QPushButton *minimise = titleButton(
        QStringLiteral("—"), "QPushButton:hover { background: $overlaySubtle; color: $text; }");
    minimise->setObjectName(QStringLiteral("minimizeButton"));
    connect(minimise, &QPushButton::clicked, this, &TitleBar::minimizeRequested);
    QPushButton *close = titleButton(
        QStringLiteral("✕"), "QPushButton:hover { background: $closeHover; color: $onAccent; }"
                             "QPushButton:pressed { background: $closePressed; }");
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &TitleBar::closeRequested);
    layout->addWidget(minimise);
    layout->addWidget(close);
}
