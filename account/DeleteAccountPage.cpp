/*
 * Shows two warnings and a button that leads to confirm(), which asks with a modal box and then
 * shows a toast. No request is sent and no data changes: a yes has no effect beyond the toast.
 */
#include "account/DeleteAccountPage.h"

#include "account/SettingsWidgets.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

DeleteAccountPage::DeleteAccountPage(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("deleteAccountPage"));
    layout->addWidget(settingsui::title(QStringLiteral("账号注销")));
    layout->addSpacing(20);
    layout->addWidget(settingsui::note(
        QStringLiteral("⚠️ 注销账号后，所有数据将无法恢复！"), 14, "$danger"));
    layout->addWidget(settingsui::note(
        QStringLiteral("注销后，您的账号、聊天记录、好友关系等所有数据将被永久删除，且无法找回。"
                       "请谨慎操作。"),
        14, "$sectionTitle"));
    layout->addStretch();
    auto *button = new QPushButton(QStringLiteral("确认注销"));
    button->setObjectName(QStringLiteral("deleteAccountButton"));
    // The 22px radius below is half of this height, which gives the button fully round ends.
    button->setFixedHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        palette::sheet("QPushButton { color: $danger; background: $dangerSoft; border: none; "
                       "border-radius: 22px; font-size: 15px; font-weight: 500; }"
                       "QPushButton:hover { background: $dangerSoftHover; }"));
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &DeleteAccountPage::confirm);
}

void DeleteAccountPage::confirm()
{
    // exec() runs its own event loop, in which the page can be deleted. The guarded pointer is
    // then null, and window() is not called on a page that is gone.
    QPointer<DeleteAccountPage> self(this);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("确认注销"),
                    QStringLiteral("确定要注销当前账号吗？\n\n注销后数据将无法恢复！"),
                    QMessageBox::Yes | QMessageBox::No, window());
    box.setDefaultButton(QMessageBox::NoButton);
    // Escape gives No, the box's only button with a rejecting role, so dismissing the question
    // counts as a refusal.
    const bool yes = box.exec() == QMessageBox::Yes;
    if (!self || !yes)
        return;
    ToastManager::instance()->showToast(QStringLiteral("账号注销功能开发中..."), ToastManager::Info,
                                        window());
}
