/*
 * Builds a page of captioned cards, each with a switch of its own that starts on, above a hint
 * about missing messages.
 */
#include "account/MessageNoticePage.h"

#include "account/SettingsWidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

MessageNoticePage::MessageNoticePage(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("messageNoticePage"));
    layout->addWidget(settingsui::title(QStringLiteral("消息通知")));
    layout->addSpacing(10);
    auto *cards = new QVBoxLayout;
    cards->setSpacing(4);
    // Each caption in this list makes one card. They are plain char literals, hence the
    // fromUtf8().
    for (const char *caption :
         {"新消息通知", "通知显示消息详情", "声音", "桌面通知", "语音/视频通话提醒"})
        cards->addWidget(
            settingsui::captionCard(50, QString::fromUtf8(caption), settingsui::switchBox(true)));
    layout->addLayout(cards);
    layout->addSpacing(20);
    QLabel *hint = settingsui::note(QStringLiteral("关闭后，您可能不会及时收到新消息提醒。"), 12,
                                    "$placeholderText");
    hint->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(hint);
    // Takes the spare height, so the cards and the hint stay at the top.
    layout->addStretch();
}
