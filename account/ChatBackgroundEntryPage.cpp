/*
 * Builds a title, a note and one left-aligned button, and passes the button's click on as a
 * signal; it neither picks nor stores a background itself.
 */
#include "account/ChatBackgroundEntryPage.h"

#include "account/SettingsWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ChatBackgroundEntryPage::ChatBackgroundEntryPage(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("chatBackgroundPage"));
    layout->addWidget(settingsui::title(QStringLiteral("聊天背景")));
    layout->addWidget(settingsui::note(
        QStringLiteral("为所有会话设置统一的聊天背景；单个会话可在聊天设置里单独设置。"), 13,
        "$textSecondary"));
    QPushButton *choose = settingsui::roundButton(QStringLiteral("选择全局背景"));
    choose->setObjectName(QStringLiteral("globalBackgroundButton"));
    layout->addWidget(choose, 0, Qt::AlignLeft);
    layout->addStretch();
    // Signal to signal: whoever owns the page decides what the click opens.
    connect(choose, &QPushButton::clicked, this,
            &ChatBackgroundEntryPage::globalBackgroundRequested);
}
