#include "mainwindow/MainWindow.h"

#include "core/ConnectOnce.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/ToastManager.h"
#include "mainwindow/MainWindowSeams.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The friend detail page in the content pane: built once, filled for each friend shown, its
// buttons rewired to that friend every time.

namespace {

constexpr int kDetailAvatarSize = 80;

QWidget *block(QBoxLayout *layout)
{
    auto *widget = new QWidget;
    widget->setStyleSheet(palette::sheet("background-color: $content;"));
    widget->setLayout(layout);
    return widget;
}

QLabel *centredLabel(const QString &text, const char *name, const char *styleSheet)
{
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(palette::sheet(styleSheet));
    return label;
}

QWidget *createDetailRow(const QString &title)
{
    auto *row = new QWidget;
    row->setFixedHeight(40);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(palette::sheet(
        "font-size: 14px; color: $textSecondary; min-width: 80px; background: transparent;"));
    auto *value = new QLabel(QStringLiteral("--"));
    value->setObjectName(QStringLiteral("detailValue"));
    value->setStyleSheet(palette::sheet("font-size: 14px; color: $text; background: transparent;"));
    layout->addWidget(titleLabel);
    layout->addWidget(value, 1);
    return row;
}

QToolButton *topBarButton(const QString &icon, const QString &text)
{
    auto *button = new QToolButton;
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(18, 18));
    if (icon.isEmpty())
        button->setText(text);
    else
        button->setIcon(QIcon(paths::iconPath(icon)));
    button->setStyleSheet(palette::sheet(
        "QToolButton { background: transparent; border: none; border-radius: 12px; } "
        "QToolButton:hover { background: $overlaySubtle; }"));
    return button;
}

QPushButton *actionButton(const QString &text, const QString &icon)
{
    auto *button = new QPushButton(text);
    button->setFixedSize(120, 40);
    if (icon.isEmpty()) {
        button->setStyleSheet(palette::sheet(
            "QPushButton { background: $accent; color: white; border: none; border-radius: 12px; "
            "font-size: 14px; font-weight: 600; } QPushButton:hover { background: "
            "$avatarButtonHover; }"));
    } else {
        button->setIcon(QIcon(paths::iconPath(icon)));
        button->setIconSize(QSize(18, 18));
        button->setStyleSheet(palette::sheet(
            "QPushButton { background: $overlayHover; color: $text; border: 1px solid "
            "$scrollHandle; border-radius: 12px; font-size: 14px; } QPushButton:hover { "
            "background: $scrollHandle; }"));
    }
    return button;
}

QLineEdit *dialogEdit(const QString &text, const QString &placeholder)
{
    auto *edit = new QLineEdit(text);
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(palette::sheet(
        "QLineEdit { background-color: $field; border: 1px solid $switchOff; border-radius: 6px; "
        "padding: 6px 10px; color: $menuText; font-size: 13px; } QLineEdit:focus { border: 1px "
        "solid $accent; }"));
    return edit;
}

QLabel *formLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(palette::sheet("color: $noticeText; font-size: 13px;"));
    return label;
}

} // namespace

void MainWindow::createContactDetailPage()
{
    contactDetailPage = new QWidget;
    contactDetailPage->setObjectName(QStringLiteral("contactDetailPage"));
    contactDetailPage->setStyleSheet(palette::sheet("background-color: $content;"));
    auto *page = new QVBoxLayout(contactDetailPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The top bar's buttons are part of the design only; they do nothing.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(20, 0, 20, 0);
    top->addStretch();
    top->addWidget(topBarButton(QStringLiteral("icon_pin.png"), QString()));
    top->addWidget(topBarButton(QString(), QStringLiteral("↻")));
    top->addWidget(topBarButton(QStringLiteral("icon_minimize.png"), QString()));
    top->addWidget(topBarButton(QStringLiteral("icon_close.png"), QString()));
    QWidget *topBar = block(top);
    topBar->setFixedHeight(40);
    page->addWidget(topBar);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 30, 0, 20);
    header->setAlignment(Qt::AlignCenter);
    detailAvatarLabel = new QLabel;
    detailAvatarLabel->setObjectName(QStringLiteral("detailAvatarLabel"));
    detailAvatarLabel->setFixedSize(kDetailAvatarSize, kDetailAvatarSize);
    detailAvatarLabel->setStyleSheet(palette::sheet(
        "background: $accent; border: 1px solid $overlaySubtle; border-radius: 16px; color: "
        "white; font-size: 32px; font-weight: 600; qproperty-alignment: AlignCenter;"));
    header->addWidget(detailAvatarLabel, 0, Qt::AlignHCenter);
    detailNameLabel = centredLabel(QStringLiteral("联系人姓名"), "detailNameLabel",
                                   "font-size: 18px; font-weight: 600; color: $text; margin-top: "
                                   "12px; background: transparent;");
    const char *subStyle =
        "font-size: 12px; color: $groupHeader; margin-top: 4px; background: transparent;";
    detailNickLabel = centredLabel(QStringLiteral("昵称: --"), "detailNickLabel", subStyle);
    detailAccountLabel =
        centredLabel(QStringLiteral("Nuvarin号: --"), "detailAccountLabel", subStyle);
    header->addWidget(detailNameLabel);
    header->addWidget(detailNickLabel);
    header->addWidget(detailAccountLabel);
    QWidget *headerBlock = block(header);
    headerBlock->setFixedHeight(220);
    page->addWidget(headerBlock);

    auto *info = new QVBoxLayout;
    info->setContentsMargins(60, 30, 60, 30);
    info->setSpacing(0);
    QList<QLabel *> values;
    const QStringList titles = {QStringLiteral("备注"), QStringLiteral("标签"),
                                QStringLiteral("朋友圈"), QStringLiteral("共同群聊"),
                                QStringLiteral("来源")};
    for (const QString &title : titles) {
        if (!values.isEmpty()) {
            auto *line = new QFrame;
            line->setFixedHeight(1);
            line->setStyleSheet(palette::sheet("background-color: $separator;"));
            info->addWidget(line);
        }
        QWidget *row = createDetailRow(title);
        values.append(row->findChild<QLabel *>(QStringLiteral("detailValue")));
        info->addWidget(row);
    }
    detailRemarkValue = values.at(0);
    detailTagsValue = values.at(1);
    detailMomentsValue = values.at(2);
    detailGroupsValue = values.at(3);
    detailSourceValue = values.at(4);
    page->addWidget(block(info));
    page->addStretch();

    // The action bar does not fit under the rows at the window's height; it stays built and
    // wired but out of the page's layout.
    QWidget *actionBar = buildDetailActionBar();
    actionBar->setParent(contactDetailPage);
    actionBar->hide();

    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(60, 0, 60, 20);
    bottom->setSpacing(12);
    auto *edit = new QPushButton(QStringLiteral("编辑联系人"));
    edit->setObjectName(QStringLiteral("contactEditBtn"));
    edit->setFixedHeight(40);
    edit->setStyleSheet(palette::sheet(
        "QPushButton { background: $pane; color: $text; border: 1px solid $separator; "
        "border-radius: 10px; font-size: 14px; } QPushButton:hover { background: $field; }"));
    bottom->addWidget(edit);

    auto *blacklistRow = new QWidget;
    blacklistRow->setFixedHeight(44);
    blacklistRow->setStyleSheet(palette::sheet("background-color: $pane; border: 1px solid "
                                               "$separator; border-radius: 10px;"));
    auto *blacklistLayout = new QHBoxLayout(blacklistRow);
    blacklistLayout->setContentsMargins(16, 0, 16, 0);
    auto *blacklistLabel = new QLabel(QStringLiteral("加入黑名单"));
    blacklistLabel->setStyleSheet(
        palette::sheet("color: $text; font-size: 14px; background: transparent; border: none;"));
    detailBlacklistSwitch = new QCheckBox;
    detailBlacklistSwitch->setObjectName(QStringLiteral("detailBlacklistSwitch"));
    detailBlacklistSwitch->setStyleSheet(palette::sheet(
        "QCheckBox { background: transparent; border: none; } QCheckBox::indicator { width: "
        "44px; height: 24px; border-radius: 12px; border: none; image: none; background: "
        "$switchOff; } QCheckBox::indicator:checked { background: $danger; }"));
    blacklistLayout->addWidget(blacklistLabel, 1);
    blacklistLayout->addWidget(detailBlacklistSwitch);
    bottom->addWidget(blacklistRow);

    auto *remove = new QPushButton(QStringLiteral("删除好友"));
    remove->setObjectName(QStringLiteral("contactDeleteFriendBtn"));
    remove->setFixedHeight(40);
    remove->setStyleSheet(palette::sheet(
        "QPushButton { background: $dangerSoft; color: $danger; border: none; border-radius: "
        "10px; font-size: 14px; } QPushButton:hover { background: $dangerSoftHover; }"));
    bottom->addWidget(remove);
    page->addWidget(block(bottom));

    rightStack->addWidget(contactDetailPage);
}

QWidget *MainWindow::buildDetailActionBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("detailActionBar"));
    bar->setFixedHeight(100);
    bar->setStyleSheet(palette::sheet("background-color: $content;"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(40);
    layout->setAlignment(Qt::AlignCenter);
    detailMessageButton = actionButton(QStringLiteral("发消息"), QString());
    detailMessageButton->setObjectName(QStringLiteral("detailMessageButton"));
    detailVoiceCallButton =
        actionButton(QStringLiteral(" 语音通话"), QStringLiteral("icon_phone.png"));
    detailVoiceCallButton->setObjectName(QStringLiteral("detailVoiceCallButton"));
    detailVideoCallButton =
        actionButton(QStringLiteral(" 视频通话"), QStringLiteral("icon_video.png"));
    detailVideoCallButton->setObjectName(QStringLiteral("detailVideoCallButton"));
    layout->addWidget(detailMessageButton);
    layout->addWidget(detailVoiceCallButton);
    layout->addWidget(detailVideoCallButton);
    return bar;
}

void MainWindow::showFriendDetail(const FriendInfo &info)
{
    const bool isAi = NimService::instance()->aiPartnerAccids.contains(info.accid);
    const contactrules::DetailTexts texts = contactrules::detailTexts(info, isAi);
    detailAvatarLabel->clear();
    detailAvatarLabel->setText(texts.initial);
    if (!info.avatarUrl.isEmpty())
        loadAvatar(detailAvatarLabel, info.avatarUrl, texts.initial, kDetailAvatarSize);
    detailNameLabel->setText(texts.name);
    detailNickLabel->setText(texts.nickname);
    detailAccountLabel->setText(texts.account);
    detailRemarkValue->setText(texts.remark);
    detailTagsValue->setText(texts.tags);
    detailMomentsValue->setText(texts.moments);
    detailGroupsValue->setText(texts.groups);
    detailSourceValue->setText(texts.source);

    rightStack->setCurrentWidget(contactDetailPage);
    currentStackPage = nullptr;
    detailFriendAccid = info.accid;
    rewireDetailButtons(info);
}

void MainWindow::rewireDetailButtons(const FriendInfo &info)
{
    for (QPushButton *button : {detailMessageButton, detailVoiceCallButton, detailVideoCallButton})
        disconnect(button, nullptr, this, nullptr);
    connect(detailMessageButton, &QPushButton::clicked, this, [this, info] {
        const QString id = NimService::instance()->ensureFriendConversation(info);
        switchMainPage(ChatsPage);
        showChatWindow(id);
    });
    connect(detailVoiceCallButton, &QPushButton::clicked, this,
            [this, info] { requestCall(info.name, info.accid, false); });
    connect(detailVideoCallButton, &QPushButton::clicked, this,
            [this, info] { requestCall(info.name, info.accid, true); });

    // The switch starts off for every friend shown; the back end's list leaves blacklisted
    // friends out, so a listed friend is not on it.
    disconnect(detailBlacklistSwitch, nullptr, this, nullptr);
    detailBlacklistSwitch->setChecked(false);
    // The blacklist and delete calls address the friend entry, which is known by its friend id.
    const QString friendId = info.friendId;
    connect(detailBlacklistSwitch, &QCheckBox::toggled, this, [friendId](bool checked) {
        if (checked)
            NimService::instance()->addToBlacklist(friendId);
        else
            NimService::instance()->removeFromBlacklist(friendId);
    });

    if (auto *edit =
            contactDetailPage->findChild<QPushButton *>(QStringLiteral("contactEditBtn"))) {
        disconnect(edit, nullptr, this, nullptr);
        connect(edit, &QPushButton::clicked, this, [this, info] { requestEditContact(info); });
    }
    if (auto *remove =
            contactDetailPage->findChild<QPushButton *>(QStringLiteral("contactDeleteFriendBtn"))) {
        disconnect(remove, nullptr, this, nullptr);
        connect(remove, &QPushButton::clicked, this, [this, info] { confirmDeleteFriend(info); });
    }
}

void MainWindow::requestEditContact(const FriendInfo &info)
{
    // The dialog starts from what the back end stores, so a save keeps the remark, phones and
    // e-mails the list does not carry.
    // One request at a time: a second click while the details are on their way would open a
    // second dialog after the first.
    auto *edit = contactDetailPage->findChild<QPushButton *>(QStringLiteral("contactEditBtn"));
    edit->setEnabled(false);
    NimService *service = NimService::instance();
    connectOnce(service, &NimService::contactDetailsLoaded, this,
                [this, info, edit](const QString &accid, bool found, const QString &noteName,
                                   const QString &remark, const QStringList &phones,
                                   const QStringList &emails) {
                    edit->setEnabled(true);
                    if (accid != info.accid || detailFriendAccid != info.accid ||
                        rightStack->currentWidget() != contactDetailPage)
                        return;
                    contactrules::StoredContact stored;
                    if (found)
                        stored = {true, noteName, remark, phones, emails};
                    showEditContactDialog(info, stored);
                });
    service->fetchContactDetails(info.accid);
}

void MainWindow::showEditContactDialog(const FriendInfo &info,
                                       const contactrules::StoredContact &stored)
{
    const contactrules::EditFields start = contactrules::editFields(info, stored);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("editContactDialog"));
    dialog.setWindowTitle(QStringLiteral("编辑联系人"));
    dialog.setFixedSize(360, 320);
    dialog.setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("编辑联系人信息"));
    title->setStyleSheet(palette::sheet("font-size: 16px; font-weight: 600; color: $menuText;"));
    layout->addWidget(title);

    auto *form = new QFormLayout;
    form->setSpacing(8);
    QLineEdit *nickname = dialogEdit(start.nickname, QString());
    QLineEdit *remark = dialogEdit(start.remark, QString());
    QLineEdit *phone = dialogEdit(start.phone, QStringLiteral("选填"));
    QLineEdit *email = dialogEdit(start.email, QStringLiteral("选填"));
    nickname->setObjectName(QStringLiteral("editNickname"));
    remark->setObjectName(QStringLiteral("editRemark"));
    phone->setObjectName(QStringLiteral("editPhone"));
    email->setObjectName(QStringLiteral("editEmail"));
    form->addRow(formLabel(QStringLiteral("昵称")), nickname);
    form->addRow(formLabel(QStringLiteral("备注")), remark);
    form->addRow(formLabel(QStringLiteral("电话")), phone);
    form->addRow(formLabel(QStringLiteral("邮箱")), email);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("editCancel"));
    cancel->setFixedSize(80, 36);
    cancel->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $switchOff; color: $menuText; border: none; "
        "border-radius: 18px; font-size: 13px; } QPushButton:hover { background-color: "
        "$disabled; }"));
    auto *save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("editSave"));
    save->setFixedSize(80, 36);
    save->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $accent; color: white; border: none; border-radius: "
        "18px; font-size: 13px; } QPushButton:hover { background-color: $accentLight; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, &dialog, [&] {
        const int id = contactrules::editableFriendId(info.friendId);
        if (id == 0) {
            ToastManager::instance()->showToast(QStringLiteral("该联系人不支持编辑"),
                                                ToastManager::Info, this);
            return;
        }
        NimService::instance()->updateFriend(
            id, nickname->text().trimmed(), remark->text().trimmed(),
            contactrules::fieldList(phone->text()), contactrules::fieldList(email->text()));
        dialog.accept();
    });
    dialog.exec();
}

void MainWindow::confirmDeleteFriend(const FriendInfo &info)
{
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("确认删除"),
        QStringLiteral("确定要删除好友\"%1\"吗？\n\n删除后将无法接收对方消息。").arg(info.name),
        QMessageBox::Yes | QMessageBox::No, this);
    if (mainseams::run(box) != QMessageBox::Yes)
        return;
    NimService::instance()->deleteFriend(info.friendId);
    rightStack->setCurrentWidget(emptyPage);
}

void MainWindow::onFriendInfoUpdated(bool success)
{
    if (success) {
        ToastManager::instance()->showToast(QStringLiteral("已保存"), ToastManager::Success, this);
        loadFriendList();
    } else {
        ToastManager::instance()->showToast(QStringLiteral("保存失败"), ToastManager::Info, this);
    }
}
