/*
 * Shows a fixed-size card with an avatar, a name and three buttons, and carries out two of them
 * through the chat services. A friend request goes to the contacts service and leaves the dialog
 * open. The message button gets a conversation id, stores it and only then accepts, so a caller
 * that sees the dialog accepted can read the id. The services receive the name as it was given,
 * while the card shows it as servertext returns it.
 */
#include "mainwindow/UserProfileDialog.h"

#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "mainwindow/AddContactRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The avatar's style in buildCard rounds its corners by 28px, half this size, to make a circle;
// change the two together.
constexpr int kAvatarSize = 56;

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
    // Twice the 18px corner radius of the button styles, which gives the buttons round ends.
    button->setFixedHeight(36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(style));
    return button;
}

} // namespace

// The services are copied as a struct of pointers, so what they point to must outlive the dialog.
// loadAvatar is used while the card is built and is not kept.
UserProfileDialog::UserProfileDialog(const QString &accid, const QString &name,
                                     const QString &avatarUrl, const ChatServices &services,
                                     const panes::AvatarFill &loadAvatar, QWidget *parent)
    : QDialog(parent)
    , m_services(services)
    , m_accid(accid)
    , m_name(name)
    , m_avatarUrl(avatarUrl)
{
    setObjectName(QStringLiteral("userProfileDialog"));
    setWindowTitle(QStringLiteral("他人资料"));
    setFixedSize(340, 210);
    setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addLayout(buildCard(loadAvatar));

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
    // The buttons have no parent until their row joins the dialog's layout, which hands them to
    // the dialog.
    layout->addLayout(buttons);

    // Closing rejects without making a conversation, so conversationId() stays empty.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &UserProfileDialog::requestFriend);
    connect(message, &QPushButton::clicked, this, &UserProfileDialog::startConversation);
}

// Returns a layout without a parent; the constructor adds it to the dialog's layout, which takes
// over the layout and its labels.
QLayout *UserProfileDialog::buildCard(const panes::AvatarFill &loadAvatar)
{
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    // The initial and the name label both start from this text, so when it is empty the card shows
    // "?" together with "未知用户".
    const QString shownName = servertext::name(m_name);
    const QString initial = shownName.isEmpty() ? QStringLiteral("?") : shownName.left(1);
    auto *avatar = new QLabel(initial);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    avatar->setFixedSize(kAvatarSize, kAvatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(palette::sheet(
        "QLabel { background: $avatarPlaceholder; border-radius: 28px; color: $onAccent; "
        "font-size: 22px; font-weight: 700; }"));
    // The label already shows the initial, so a user without an avatar address, or a caller
    // without a loader, keeps the letter on its round background.
    if (!m_avatarUrl.isEmpty() && loadAvatar)
        loadAvatar(avatar, m_avatarUrl, initial, kAvatarSize);
    top->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *nameLabel = new QLabel(shownName.isEmpty() ? QStringLiteral("未知用户") : shownName);
    nameLabel->setObjectName(QStringLiteral("profileName"));
    // QLabel guesses rich text by default; a name that holds tags has to show as it was typed.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setStyleSheet(palette::sheet(
        "color: $text; font-size: 16px; font-weight: 700; background: transparent;"));
    auto *hint = new QLabel(QStringLiteral("对方还不是你的好友"));
    hint->setStyleSheet(
        palette::sheet("color: $timeText; font-size: 12px; background: transparent;"));
    texts->addWidget(nameLabel);
    texts->addWidget(hint);
    texts->addStretch();
    // The stretch factor gives the texts the width that the avatar leaves.
    top->addLayout(texts, 1);
    return top;
}

// The toast follows the call at once, so it tells that the request was made, not how it was
// answered.
void UserProfileDialog::requestFriend()
{
    m_services.contacts->addFriend(m_accid, m_name, QString(), addcontact::FromProfile);
    // The toast belongs to the window behind the dialog, where the request's result shows too.
    ToastManager::instance()->showToast(QStringLiteral("已发送好友申请"), ToastManager::Info,
                                        parentWidget());
}

void UserProfileDialog::startConversation()
{
    // The record is filled from the constructor's arguments, with the account in both id fields.
    FriendInfo record;
    record.friendId = m_accid;
    record.accid = m_accid;
    record.name = m_name;
    record.avatarUrl = m_avatarUrl;
    // The id is stored before accept(), because a caller may read it as soon as the dialog
    // finishes.
    m_conversationId = m_services.conversations->ensureFriendConversation(record);
    accept();
}
