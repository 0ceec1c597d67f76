/*
 * Shows one friend as a card and acts on that friend. setFriend fills the labels and keeps a copy
 * in m_friend, which the buttons read when clicked; m_hasFriend holds them back until the first
 * call. Chats and calls leave as signals for the owner, while blacklist, edit and delete go to
 * Contacts. Editing runs in stages: requestEditContact fetches the stored details, the answer
 * opens the dialog, saving calls updateFriend, and friendInfoUpdated later brings the toast and
 * friendSaved.
 */
#include "mainwindow/FriendDetailPage.h"

#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/ServerText.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "mainwindow/MainWindowSeams.h"

#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kDetailAvatarSize = 80;

// Gives the layout a widget. The children were added while the layout had no owner, and setLayout
// makes them children of the new widget. A sheet without a selector also applies to descendants,
// which is why labels inside set their own transparent background.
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
    // The text is contact data; automatic detection would render anything that looks like rich
    // text instead of showing it as typed.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(palette::sheet(styleSheet));
    return label;
}

// One title and its value, with -- until showTexts fills it. The value label carries the same
// object name in each row, so it has to be looked up within its own row, as buildInfoRows does.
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
    value->setTextFormat(Qt::PlainText);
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

// The top bar's buttons are only drawn; they do nothing.
QWidget *buildTopBar()
{
    auto *top = new QHBoxLayout;
    top->setContentsMargins(20, 0, 20, 0);
    top->addStretch();
    top->addWidget(topBarButton(QStringLiteral("icon_pin.png"), QString()));
    top->addWidget(topBarButton(QString(), QStringLiteral("↻")));
    top->addWidget(topBarButton(QStringLiteral("icon_minimize.png"), QString()));
    top->addWidget(topBarButton(QStringLiteral("icon_close.png"), QString()));
    QWidget *topBar = block(top);
    topBar->setFixedHeight(40);
    return topBar;
}

// No icon selects the filled accent look of the main action; a button with an icon gets the
// outlined look, the only one of the two with a disabled style.
QPushButton *actionButton(const QString &text, const QString &icon, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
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
            "background: $scrollHandle; } QPushButton:disabled { color: $textMuted; "
            "background: $overlayFaint; border-color: $overlaySubtle; }"));
    }
    return button;
}

QPushButton *bottomButton(const QString &text, const char *name, const char *styleSheet)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedHeight(40);
    button->setStyleSheet(palette::sheet(styleSheet));
    return button;
}

QLineEdit *dialogEdit(const QString &text, const QString &placeholder, const char *name)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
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

QPushButton *dialogButton(const QString &text, const char *name, const char *styleSheet)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(80, 36);
    button->setStyleSheet(palette::sheet(styleSheet));
    return button;
}

} // namespace

// The builders run before connectButtons, which dereferences the buttons they create. No friend is
// known yet: the card shows its placeholders until setFriend is called.
FriendDetailPage::FriendDetailPage(const ChatServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("contactDetailPage"));
    setStyleSheet(palette::sheet("background-color: $content;"));
    // With the action bar the card is taller than the content pane: it scrolls.
    QVBoxLayout *page = panes::column(panes::scrollingColumn(this, "contactDetailColumn"));
    page->addWidget(buildTopBar());
    page->addWidget(buildHeader());
    page->addWidget(buildInfoRows());
    // The blocks above take 40 + 220 + 264 px and those below 100 + 168, so 792 together before
    // any spacing between them. In a taller pane the stretch takes what is left and keeps the
    // action and bottom bars at the lower edge.
    page->addStretch();
    page->addWidget(buildDetailActionBar());
    page->addWidget(buildBottomBar());
    connectButtons();
    connectService();
}

QWidget *FriendDetailPage::buildHeader()
{
    auto *header = new QVBoxLayout;
    header->setContentsMargins(0, 30, 0, 20);
    header->setAlignment(Qt::AlignCenter);
    m_avatarLabel = new QLabel;
    m_avatarLabel->setObjectName(QStringLiteral("detailAvatarLabel"));
    m_avatarLabel->setTextFormat(Qt::PlainText);
    m_avatarLabel->setFixedSize(kDetailAvatarSize, kDetailAvatarSize);
    m_avatarLabel->setStyleSheet(palette::sheet(
        "background: $accent; border: 1px solid $overlaySubtle; border-radius: 16px; color: "
        "white; font-size: 32px; font-weight: 600; qproperty-alignment: AlignCenter;"));
    header->addWidget(m_avatarLabel, 0, Qt::AlignHCenter);
    m_nameLabel = centredLabel(QStringLiteral("联系人姓名"), "detailNameLabel",
                               "font-size: 18px; font-weight: 600; color: $text; margin-top: "
                               "12px; background: transparent;");
    const char *subStyle =
        "font-size: 12px; color: $groupHeader; margin-top: 4px; background: transparent;";
    m_nickLabel = centredLabel(QStringLiteral("昵称: --"), "detailNickLabel", subStyle);
    m_accountLabel = centredLabel(QStringLiteral("Nuvarin号: --"), "detailAccountLabel", subStyle);
    header->addWidget(m_nameLabel);
    header->addWidget(m_nickLabel);
    header->addWidget(m_accountLabel);
    QWidget *headerBlock = block(header);
    headerBlock->setFixedHeight(220);
    return headerBlock;
}

// The order of titles is bound to the indexes below: row 0 becomes the remark, row 4 the source. A
// new row needs its place in both lists.
QWidget *FriendDetailPage::buildInfoRows()
{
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
    m_remarkValue = values.at(0);
    m_tagsValue = values.at(1);
    m_momentsValue = values.at(2);
    m_groupsValue = values.at(3);
    m_sourceValue = values.at(4);
    return block(info);
}

QWidget *FriendDetailPage::buildBottomBar()
{
    auto *bottom = new QVBoxLayout;
    bottom->setContentsMargins(60, 0, 60, 20);
    bottom->setSpacing(12);
    m_editButton = bottomButton(
        QStringLiteral("编辑联系人"), "contactEditBtn",
        "QPushButton { background: $pane; color: $text; border: 1px solid $separator; "
        "border-radius: 10px; font-size: 14px; } QPushButton:hover { background: $field; }");
    bottom->addWidget(m_editButton);

    auto *blacklistRow = new QWidget;
    blacklistRow->setFixedHeight(44);
    // Without a selector the border and background reach the label and the switch inside as well,
    // so both turn them off in their own sheets.
    blacklistRow->setStyleSheet(palette::sheet("background-color: $pane; border: 1px solid "
                                               "$separator; border-radius: 10px;"));
    auto *blacklistLayout = new QHBoxLayout(blacklistRow);
    blacklistLayout->setContentsMargins(16, 0, 16, 0);
    auto *blacklistLabel = new QLabel(QStringLiteral("加入黑名单"));
    blacklistLabel->setStyleSheet(
        palette::sheet("color: $text; font-size: 14px; background: transparent; border: none;"));
    m_blacklistSwitch = new QCheckBox;
    m_blacklistSwitch->setObjectName(QStringLiteral("detailBlacklistSwitch"));
    m_blacklistSwitch->setStyleSheet(palette::sheet(
        "QCheckBox { background: transparent; border: none; } QCheckBox::indicator { width: "
        "44px; height: 24px; border-radius: 12px; border: none; image: none; background: "
        "$switchOff; } QCheckBox::indicator:checked { background: $danger; }"));
    blacklistLayout->addWidget(blacklistLabel, 1);
    blacklistLayout->addWidget(m_blacklistSwitch);
    bottom->addWidget(blacklistRow);

    m_deleteButton = bottomButton(
        QStringLiteral("删除好友"), "contactDeleteFriendBtn",
        "QPushButton { background: $dangerSoft; color: $danger; border: none; border-radius: "
        "10px; font-size: 14px; } QPushButton:hover { background: $dangerSoftHover; }");
    bottom->addWidget(m_deleteButton);
    return block(bottom);
}

QWidget *FriendDetailPage::buildDetailActionBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("detailActionBar"));
    bar->setFixedHeight(100);
    bar->setStyleSheet(palette::sheet("background-color: $content;"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(40);
    layout->setAlignment(Qt::AlignCenter);
    m_messageButton = actionButton(QStringLiteral("发消息"), QString(), "detailMessageButton");
    m_voiceCallButton = actionButton(QStringLiteral(" 语音通话"), QStringLiteral("icon_phone.png"),
                                     "detailVoiceCallButton");
    m_videoCallButton = actionButton(QStringLiteral(" 视频通话"), QStringLiteral("icon_video.png"),
                                     "detailVideoCallButton");
    layout->addWidget(m_messageButton);
    layout->addWidget(m_voiceCallButton);
    layout->addWidget(m_videoCallButton);
    return bar;
}

void FriendDetailPage::connectService()
{
    connect(m_services.contacts, &Contacts::friendInfoUpdated, this,
            [this](bool success, const QString &) { onFriendInfoUpdated(success); });
}

// Every button acts on the friend shown when it is clicked; before the first friend, on none.
void FriendDetailPage::connectButtons()
{
    // A friend set together with ready-made texts goes out as an AI partner, by account id and
    // name; any other friend first gets a conversation from ensureFriendConversation, whose result
    // is what the signal carries.
    connect(m_messageButton, &QPushButton::clicked, this, [this] {
        if (!m_hasFriend)
            return;
        if (m_listedAiPartner)
            emit aiPartnerChatRequested(m_friend.accid, m_friend.name);
        else
            emit messageRequested(m_services.conversations->ensureFriendConversation(m_friend));
    });
    // The last argument tells the calls apart: false here for voice, true below for video.
    connect(m_voiceCallButton, &QPushButton::clicked, this, [this] {
        if (m_hasFriend)
            emit callRequested(m_friend.accid, m_friend.name, false);
    });
    connect(m_videoCallButton, &QPushButton::clicked, this, [this] {
        if (m_hasFriend)
            emit callRequested(m_friend.accid, m_friend.name, true);
    });
    connect(m_blacklistSwitch, &QCheckBox::toggled, this, &FriendDetailPage::onBlacklistToggled);
    connect(m_editButton, &QPushButton::clicked, this, &FriendDetailPage::requestEditContact);
    connect(m_deleteButton, &QPushButton::clicked, this, &FriendDetailPage::confirmDeleteFriend);
}

// Has to come before setFriend to take effect for that friend: a loader set later does not fill
// the avatar already shown. Without one the initial stays.
void FriendDetailPage::setAvatarLoader(panes::AvatarFill fill)
{
    m_loadAvatar = std::move(fill);
}

// The texts depend on whether the account is among the AI partners. They go in first, so the
// initial stands in the avatar until the loader puts a picture there, or for good when there is no
// address or no loader.
void FriendDetailPage::setFriend(const FriendInfo &info)
{
    const bool isAi = m_services.contacts->aiPartnerAccids().contains(info.accid);
    const contactrules::DetailTexts texts = contactrules::detailTexts(info, isAi);
    showTexts(texts);
    if (!info.avatarUrl.isEmpty() && m_loadAvatar)
        m_loadAvatar(m_avatarLabel, info.avatarUrl, texts.initial, kDetailAvatarSize);
    m_friend = info;
    m_hasFriend = true;
    // Resets the mark a previous AI partner may have left; the other overload sets it after
    // calling this one.
    m_listedAiPartner = false;
    // The switch starts off for every friend shown, without a request.
    const QSignalBlocker quiet(m_blacklistSwitch);
    // The blocker matters because toggled also fires when code changes the switch, and m_friend is
    // already the new friend: moving from A, with the switch on, to B would otherwise ask Contacts
    // to take B off the blacklist.
    m_blacklistSwitch->setChecked(false);
}

// Does all the plain overload does, then replaces the texts with those given. The flag comes last
// because that overload clears it; it sends the message button to the AI chat.
void FriendDetailPage::setFriend(const FriendInfo &info, const contactrules::DetailTexts &texts)
{
    setFriend(info);
    showTexts(texts);
    m_listedAiPartner = true;
}

// Writes each text label on the card, so nothing of the friend shown before remains. The avatar
// label drops its picture and returns to the initial.
void FriendDetailPage::showTexts(const contactrules::DetailTexts &texts)
{
    m_avatarLabel->clear();
    m_avatarLabel->setText(texts.initial);
    m_nameLabel->setText(texts.name);
    m_nickLabel->setText(texts.nickname);
    m_accountLabel->setText(texts.account);
    m_remarkValue->setText(texts.remark);
    m_tagsValue->setText(texts.tags);
    m_momentsValue->setText(texts.moments);
    m_groupsValue->setText(texts.groups);
    m_sourceValue->setText(texts.source);
}

// Reached when the user flips the switch; setFriend blocks the signal for its own reset. Before
// the first friend the switch moves but nothing is sent.
void FriendDetailPage::onBlacklistToggled(bool checked)
{
    if (!m_hasFriend)
        return;
    // The blacklist calls address the friend entry, which is known by its friend id.
    if (checked)
        m_services.contacts->addToBlacklist(m_friend.friendId);
    else
        m_services.contacts->removeFromBlacklist(m_friend.friendId);
}

void FriendDetailPage::requestEditContact()
{
    if (!m_hasFriend)
        return;
    // The dialog starts from what the back end stores, so a save keeps the remark, phones and
    // e-mails the list does not carry.
    // One request at a time: a second click while the details are on their way would open a
    // second dialog after the first.
    m_editButton->setEnabled(false);
    // Kept by value for the answer. If the user goes from friend A to B while the details are on
    // their way, m_friend is B but info is still A, and the comparison below drops the answer
    // instead of editing the wrong one.
    const FriendInfo info = m_friend;
    // Connected before the fetch below, so an answer given at once is not missed.
    connectOnce(m_services.contacts, &Contacts::contactDetailsLoaded, this,
                [this, info](const QString &accid, bool found, const QString &noteName,
                             const QString &remark, const QStringList &phones,
                             const QStringList &emails) {
                    // Before the checks, so that the button comes back even when the answer is
                    // then ignored.
                    m_editButton->setEnabled(true);
                    // Only for the friend still shown, on a page still in front.
                    if (accid != info.accid || m_friend.accid != info.accid || isHidden())
                        return;
                    // Left at its defaults when nothing was found; editFields then has only the
                    // list's record to work from.
                    contactrules::StoredContact stored;
                    if (found)
                        stored = {true, noteName, remark, phones, emails};
                    showEditContactDialog(info, stored);
                });
    m_services.contacts->fetchContactDetails(info.accid);
}

// The dialog is a local run by exec, so this call returns when it closes, and the fields it owns
// go with it. Saving happens in the save handler, which is why the result of exec is not looked
// at.
void FriendDetailPage::showEditContactDialog(const FriendInfo &info,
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
    QLineEdit *nickname = dialogEdit(start.nickname, QString(), "editNickname");
    QLineEdit *remark = dialogEdit(start.remark, QString(), "editRemark");
    QLineEdit *phone = dialogEdit(start.phone, QStringLiteral("选填"), "editPhone");
    QLineEdit *email = dialogEdit(start.email, QStringLiteral("选填"), "editEmail");
    form->addRow(formLabel(QStringLiteral("昵称")), nickname);
    form->addRow(formLabel(QStringLiteral("备注")), remark);
    form->addRow(formLabel(QStringLiteral("电话")), phone);
    form->addRow(formLabel(QStringLiteral("邮箱")), email);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton *cancel = dialogButton(
        QStringLiteral("取消"), "editCancel",
        "QPushButton { background-color: $switchOff; color: $menuText; border: none; "
        "border-radius: 18px; font-size: 13px; } QPushButton:hover { background-color: "
        "$disabled; }");
    QPushButton *save = dialogButton(
        QStringLiteral("保存"), "editSave",
        "QPushButton { background-color: $accent; color: white; border: none; border-radius: "
        "18px; font-size: 13px; } QPushButton:hover { background-color: $accentLight; }");
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Capturing by reference holds because exec keeps this function's locals alive for as long as
    // the button can be clicked.
    connect(save, &QPushButton::clicked, &dialog, [&] {
        // 0 stands for a friend entry that cannot be edited. The dialog then stays open with what
        // was typed, and nothing is sent.
        const int id = contactrules::editableFriendId(info.friendId);
        if (id == 0) {
            ToastManager::instance()->showToast(QStringLiteral("该联系人不支持编辑"),
                                                ToastManager::Info, this);
            return;
        }
        m_services.contacts->updateFriend(id, nickname->text().trimmed(), remark->text().trimmed(),
                                          contactrules::fieldList(phone->text()),
                                          contactrules::fieldList(email->text()));
        // Closes without waiting for the answer, which reaches onFriendInfoUpdated later.
        dialog.accept();
    });
    dialog.exec();
}

void FriendDetailPage::confirmDeleteFriend()
{
    if (!m_hasFriend)
        return;
    // A copy, because setFriend may replace m_friend while the question is open. The friend
    // deleted is then still the one named in the question.
    const FriendInfo info = m_friend;
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认删除"),
                    QStringLiteral("确定要删除好友\"%1\"吗？\n\n删除后将无法接收对方消息。")
                        .arg(servertext::name(info.name)),
                    QMessageBox::Yes | QMessageBox::No, this);
    // The name is part of the text, and automatic detection could render it as rich text.
    box.setTextFormat(Qt::PlainText);
    // Anything but Yes, closing the box included, leaves the friend alone.
    if (mainseams::run(box) != QMessageBox::Yes)
        return;
    // The delete call addresses the friend entry by its friend id.
    m_services.contacts->deleteFriend(info.friendId);
    // Sent right after the call, without waiting for an answer. It carries the account id, not the
    // friend id used for the delete.
    emit friendDeleted(info.accid);
}

// The edit dialog is already closed by now, so the toast is what tells the outcome. The card is
// not refreshed here: labels and m_friend keep the old values until setFriend brings new ones.
void FriendDetailPage::onFriendInfoUpdated(bool success)
{
    if (success) {
        ToastManager::instance()->showToast(QStringLiteral("已保存"), ToastManager::Success, this);
        emit friendSaved();
    } else {
        ToastManager::instance()->showToast(QStringLiteral("保存失败"), ToastManager::Info, this);
    }
}
