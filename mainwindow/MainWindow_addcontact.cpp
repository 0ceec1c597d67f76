#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ToastManager.h"
#include "mainwindow/AddContactDialog.h"
#include "mainwindow/AddContactRules.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Making friend requests from the window: the add-contact dialog of the contacts page, the
// profile of a user who is not a friend yet, and the toast of the request's result.

namespace {

const char kProfileCloseStyle[] =
    "QPushButton { background-color: $secondaryButton; color: $dialogText; border: none; "
    "border-radius: 18px; font-size: 13px; }QPushButton:hover { background-color: "
    "$secondaryButtonHover; }";
const char kProfileAddStyle[] =
    "QPushButton { background-color: $secondaryButton; color: $accent; border: 1px solid "
    "$outlineBorder; border-radius: 18px; font-size: 13px; }QPushButton:hover { "
    "background-color: $secondaryButtonHover; }";
const char kProfileMessageStyle[] =
    "QPushButton { background-color: $accent; color: $onAccent; border: none; border-radius: "
    "18px; font-size: 13px; }QPushButton:hover { background-color: $accentLight; }";

QPushButton *profileButton(const QString &text, const char *style, const char *objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFixedHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(style));
    return button;
}

} // namespace

void MainWindow::connectAddContact()
{
    connect(NimService::instance(), &NimService::addFriendResult, this,
            &MainWindow::onAddFriendResult);
}

void MainWindow::onAddFriend()
{
    showAddContactDialog();
}

void MainWindow::onAddFriendResult(bool success, const QString &msg)
{
    if (success) {
        ToastManager::instance()->showToast(msg, ToastManager::Success, this);
        loadFriendList();
    } else {
        ToastManager::instance()->showToast(msg, ToastManager::Error, this);
    }
}

void MainWindow::onSearchUser()
{
    const QString text = searchEdit ? searchEdit->text().trimmed() : QString();
    if (text.isEmpty())
        return;
    ToastManager::instance()->showToast(QStringLiteral("搜索用户: %1\n(功能开发中...)").arg(text),
                                        ToastManager::Info, this);
}

void MainWindow::showAddContactDialog()
{
    if (!requireRealNameAuth())
        return;
    AddContactDialog dialog(NimService::instance(), this);
    dialog.exec();
}

void MainWindow::showUserProfileDialog(const QString &accid, const QString &name,
                                       const QString &avatarUrl)
{
    if (accid.isEmpty())
        return;
    const QList<FriendInfo> friends = NimService::instance()->getFriendList();
    for (const FriendInfo &friendInfo : friends) {
        if (friendInfo.accid == accid) {
            showFriendDetail(friendInfo);
            return;
        }
    }

    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("userProfileDialog"));
    dialog.setWindowTitle(QStringLiteral("他人资料"));
    dialog.setFixedSize(340, 210);
    dialog.setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    const QString initial = name.isEmpty() ? QStringLiteral("?") : name.left(1);
    auto *avatar = new QLabel(initial);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    avatar->setFixedSize(56, 56);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(palette::sheet(
        "QLabel { background: $avatarPlaceholder; border-radius: 28px; color: $onAccent; "
        "font-size: 22px; font-weight: 700; }"));
    if (!avatarUrl.isEmpty())
        loadAvatar(avatar, avatarUrl, initial, 56);
    top->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameLabel = new QLabel(name.isEmpty() ? QStringLiteral("未知用户") : name);
    nameLabel->setObjectName(QStringLiteral("profileName"));
    nameLabel->setStyleSheet(palette::sheet(
        "color: $text; font-size: 16px; font-weight: 700; background: transparent;"));
    auto *hint = new QLabel(QStringLiteral("对方还不是你的好友"));
    hint->setStyleSheet(
        palette::sheet("color: $timeText; font-size: 12px; background: transparent;"));
    texts->addWidget(nameLabel);
    texts->addWidget(hint);
    texts->addStretch();
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton *close = profileButton(QStringLiteral("关闭"), kProfileCloseStyle, "profileClose");
    QPushButton *add =
        profileButton(QStringLiteral("加为好友"), kProfileAddStyle, "profileAddFriend");
    QPushButton *message =
        profileButton(QStringLiteral("发消息"), kProfileMessageStyle, "profileSendMessage");
    buttons->addWidget(close);
    buttons->addWidget(add);
    buttons->addWidget(message);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(add, &QPushButton::clicked, &dialog, [this, accid, name] {
        NimService::instance()->addFriend(accid, name, QString(), addcontact::FromProfile);
        ToastManager::instance()->showToast(QStringLiteral("已发送好友申请"), ToastManager::Info,
                                            this);
    });
    connect(message, &QPushButton::clicked, &dialog, [this, &dialog, accid, name, avatarUrl] {
        FriendInfo record;
        record.friendId = accid;
        record.accid = accid;
        record.name = name;
        record.avatarUrl = avatarUrl;
        const QString id = NimService::instance()->ensureFriendConversation(record);
        dialog.accept();
        switchMainPage(ChatsPage);
        showChatWindow(id);
    });
    dialog.exec();
}
