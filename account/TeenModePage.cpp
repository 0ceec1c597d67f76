/*
 * Lays out a switch, a note on what the mode covers and a password row, and answers each change of
 * the switch with a message box. The checkbox alone holds the state, so every new page starts
 * switched off. tell() hangs on toggled, so a change made by code brings up the box just as a
 * click does.
 */
#include "account/TeenModePage.h"

#include "account/SettingsWidgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

TeenModePage::TeenModePage(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("teenModePage"));
    layout->addWidget(settingsui::title(QStringLiteral("青少年模式")));
    layout->addSpacing(10);
    QCheckBox *toggle = settingsui::switchBox(false);
    toggle->setObjectName(QStringLiteral("teenModeSwitch"));
    layout->addWidget(settingsui::captionCard(50, QStringLiteral("开启青少年模式"), toggle));
    layout->addSpacing(16);
    layout->addWidget(settingsui::note(QStringLiteral("开启后，应用将启用以下保护措施：\n\n"
                                                      "• 过滤不适宜内容\n• 限制好友添加\n"
                                                      "• 启用使用时长提醒\n• 仅显示已认证联系人"),
                                       13, "$sectionTitle"));
    layout->addSpacing(20);
    QLabel *arrow = settingsui::note(QStringLiteral("›"), 18, "$placeholderText");
    layout->addWidget(settingsui::captionCard(50, QStringLiteral("设置保护密码"), arrow));
    layout->addStretch();
    // Connected last, so nothing done while the page is being built can bring up the box.
    connect(toggle, &QCheckBox::toggled, this, &TeenModePage::tell);
}

void TeenModePage::tell(bool on)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    on ? QStringLiteral("青少年模式已开启") : QStringLiteral("青少年模式已关闭"),
                    QMessageBox::Ok, window());
    // Blocks until the box is closed; the switch has already changed by then.
    box.exec();
}
