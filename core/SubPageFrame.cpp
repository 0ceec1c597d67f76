/*
 * Builds a page as a fixed 54-pixel header above a stretching body layout. The page owns all of it
 * through its layouts, and the caller connects the returned back button itself.
 */
#include "core/SubPageFrame.h"

#include "core/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPushButton *buildSubPageFrame(QWidget *page, const QString &title, QVBoxLayout **content)
{
    // Without this attribute a QWidget subclass does not paint its style sheet's background.
    page->setAttribute(Qt::WA_StyledBackground);
    // The rule has no selector, so it reaches child widgets too; the button and the title
    // therefore set a transparent background of their own.
    page->setStyleSheet(palette::sheet("background: $content; color: $text;"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new QWidget;
    header->setFixedHeight(54);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(palette::sheet("background: $pane;"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 20, 0);
    auto *back = new QPushButton(QStringLiteral("‹ 返回"));
    back->setObjectName(QStringLiteral("backButton"));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; color: $textSecondary; border: none; "
        "font-size: 14px; padding: 6px 10px; }"
        "QPushButton:hover { color: $text; }"));
    auto *titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(palette::sheet(
        "color: $text; font-size: 15px; font-weight: 600; background: transparent;"));
    headerLayout->addWidget(back);
    headerLayout->addWidget(titleLabel, 1);
    layout->addWidget(header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 16, 20, 16);
    layout->addLayout(body, 1);
    // A caller that needs no body layout may pass null.
    if (content)
        *content = body;
    return back;
}
