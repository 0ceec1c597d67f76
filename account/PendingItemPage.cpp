/*
 * Shows the item's tag as a title, with a notice in the middle saying that the feature is still
 * being developed.
 */
#include "account/PendingItemPage.h"

#include "account/SettingsWidgets.h"
#include "core/Palette.h"

#include <QLabel>
#include <QVBoxLayout>

PendingItemPage::PendingItemPage(const QString &tag, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("pendingItemPage"));
    layout->addWidget(settingsui::title(tag));
    layout->addStretch();
    auto *notice = new QLabel(QStringLiteral("功能开发中..."));
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(
        palette::sheet("color: $placeholderText; font-size: 16px; background: transparent;"));
    layout->addWidget(notice);
    // Together with the stretch above the notice, this centres it in the height left under the
    // title.
    layout->addStretch();
}
