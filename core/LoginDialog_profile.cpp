/*
 * Builds the first-password page and the profile page and carries their requests to the account
 * service. Both follow one path: a click handler checks the fields, locks its button and calls the
 * service, and a result handler unlocks the button, then shows the failure or moves on. A saved
 * password leads to routeAfterLogin, a saved profile to finishLogin. The avatar uploads by itself
 * as soon as it is chosen and leaves its address in uploadedAvatarUrl, which the profile submit
 * reads later.
 */
#include "core/LoginDialog.h"

#include "core/AccountApi.h"
#include "core/LoginWidgets.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/ToastManager.h"

#include <BuildConfig.h>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

// The pages shown after a sign-in that still needs them: the first login password and the
// profile with its avatar.

using namespace loginui;

namespace {

// Side of the square avatar in pixels. The style sheet of avatarLabel spells out half of it as a
// 32px radius, so the two change together.
constexpr int kAvatarSize = 64;
// The nickname field's placeholder and the prompt when it is left empty.
const QString kNicknamePrompt = QStringLiteral("请输入昵称");

// Both gender styles are templates: the names after $ are palette entries, so the text has to go
// through palette::sheet before a button gets it.
const char *const kChosenGenderStyle =
    "QPushButton { background-color: $accent; color: $onAccent; border: none; border-radius: 10px;"
    " font-size: 14px; }";
const char *const kPlainGenderStyle =
    "QPushButton { background-color: $field; color: $text;"
    " border: 1px solid $separator; border-radius: 10px; font-size: 14px; }";

QLabel *addTitle(QWidget *page, QVBoxLayout *layout, const QString &text)
{
    auto *title = new QLabel(text, page);
    title->setStyleSheet(palette::sheet(kTitleStyle));
    layout->addWidget(title);
    return title;
}

// The picture cut to the inscribed circle of a 64-pixel square, drawn from its top-left corner.
QPixmap roundAvatar(const QImage &image)
{
    // Expanding makes the shorter side fill the square and lets the longer one run over: a 200x100
    // picture becomes 128x64, and drawing it at 0,0 keeps its left 64 columns.
    const QImage filled = image.scaled(kAvatarSize, kAvatarSize, Qt::KeepAspectRatioByExpanding,
                                       Qt::SmoothTransformation);
    QPixmap round(kAvatarSize, kAvatarSize);
    // A new pixmap has undefined content, so without this fill the corners outside the circle
    // could show garbage.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(0, 0, kAvatarSize, kAvatarSize);
    // The clip has to be set before the picture is drawn, as it affects later drawing only.
    painter.setClipPath(circle);
    painter.drawImage(0, 0, filled);
    return round;
}

} // namespace

// Fills the page with two password rows, the submit button and a status line. The button pointer
// also tells onLoginPasswordSet that the page exists, since it is null until this has run.
void LoginDialog::buildSetPasswordPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    addTitle(page, layout, QStringLiteral("设置登录密码"));
    auto *hint = new QLabel(QStringLiteral("密码长度为6-30位"), page);
    hint->setStyleSheet(palette::sheet(kFieldLabelStyle));
    layout->addWidget(hint);
    newPasswordEdit = makeLineEdit(page, QStringLiteral("请输入密码"), true);
    newPasswordEdit->setObjectName(QStringLiteral("newPasswordEdit"));
    layout->addWidget(makePasswordRow(page, newPasswordEdit));
    confirmPasswordEdit = makeLineEdit(page, QStringLiteral("请再次输入密码"), true);
    confirmPasswordEdit->setObjectName(QStringLiteral("confirmPasswordEdit"));
    layout->addWidget(makePasswordRow(page, confirmPasswordEdit));
    layout->addSpacing(4);
    setPasswordButton =
        makeButton(page, QStringLiteral("完成注册"), kPrimaryButtonStyle, kButtonHeight);
    setPasswordButton->setObjectName(QStringLiteral("setPasswordButton"));
    layout->addWidget(setPasswordButton);
    setPasswordStatus = makeStatusLine(page);
    setPasswordStatus->setObjectName(QStringLiteral("setPasswordStatus"));
    layout->addWidget(setPasswordStatus);
    layout->addStretch();
    connect(setPasswordButton, &QPushButton::clicked, this, &LoginDialog::onSetPasswordClicked);
}

// Fills the profile page. The gender buttons have to exist before applyGenderStyles runs, as it
// styles both without a null check.
void LoginDialog::buildProfilePage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    addTitle(page, layout, QStringLiteral("完善资料"));
    auto *intro = new QLabel(QStringLiteral("完善您的个人资料，让其他人更好地认识您"), page);
    intro->setStyleSheet(palette::sheet(kFieldLabelStyle));
    layout->addWidget(intro);

    auto *avatarRow = new QHBoxLayout;
    avatarLabel = new QLabel(QStringLiteral("👤"), page);
    avatarLabel->setObjectName(QStringLiteral("avatarLabel"));
    avatarLabel->setFixedSize(kAvatarSize, kAvatarSize);
    avatarLabel->setAlignment(Qt::AlignCenter);
    // A radius of 32 on a 64-pixel label makes the placeholder a circle, the same outline
    // roundAvatar gives a chosen picture.
    avatarLabel->setStyleSheet(palette::sheet(
        "background-color: $field; border-radius: 32px; color: $textMuted; font-size: 24px;"));
    avatarRow->addWidget(avatarLabel);
    QPushButton *chooseAvatar = makeLink(page, QStringLiteral("选择头像（可选）"));
    chooseAvatar->setObjectName(QStringLiteral("chooseAvatarLink"));
    avatarRow->addWidget(chooseAvatar);
    avatarRow->addStretch();
    layout->addLayout(avatarRow);

    nicknameEdit = makeLineEdit(page, kNicknamePrompt);
    nicknameEdit->setObjectName(QStringLiteral("nicknameEdit"));
    layout->addWidget(nicknameEdit);
    // The missing-nickname prompt goes as soon as there is a nickname.
    connect(nicknameEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Comparing with the prompt keeps a failure message from the server in place while the
        // user types. profileStatus is created further down, which works because the member is
        // read when the text changes, not when the connection is made.
        if (!text.trimmed().isEmpty() && profileStatus->text() == kNicknamePrompt)
            profileStatus->clear();
    });
    auto *genderRow = new QHBoxLayout;
    genderRow->setSpacing(8);
    maleButton = new QPushButton(QStringLiteral("男"), page);
    maleButton->setObjectName(QStringLiteral("maleButton"));
    femaleButton = new QPushButton(QStringLiteral("女"), page);
    femaleButton->setObjectName(QStringLiteral("femaleButton"));
    for (QPushButton *button : {maleButton, femaleButton}) {
        button->setMinimumHeight(40);
        button->setCursor(Qt::PointingHandCursor);
        genderRow->addWidget(button);
    }
    layout->addLayout(genderRow);
    // Gives the buttons their first look: with gender still at -1 both come out plain.
    applyGenderStyles();

    layout->addSpacing(4);
    profileButton = makeButton(page, QStringLiteral("完成"), kPrimaryButtonStyle, kButtonHeight);
    profileButton->setObjectName(QStringLiteral("profileButton"));
    layout->addWidget(profileButton);
    profileStatus = makeStatusLine(page);
    profileStatus->setObjectName(QStringLiteral("profileStatus"));
    layout->addWidget(profileStatus);
    layout->addStretch();

    connect(chooseAvatar, &QPushButton::clicked, this, &LoginDialog::onChooseAvatarClicked);
    connect(maleButton, &QPushButton::clicked, this, [this] {
        // The code is 0 for male and 1 for female. These clicks switch between the two but never
        // go back to the unset -1.
        gender = 0;
        applyGenderStyles();
    });
    connect(femaleButton, &QPushButton::clicked, this, [this] {
        gender = 1;
        applyGenderStyles();
    });
    connect(profileButton, &QPushButton::clicked, this, &LoginDialog::onProfileClicked);
}

// Derives both looks from the gender field each time, so choosing one button also clears the
// highlight of the other.
void LoginDialog::applyGenderStyles()
{
    maleButton->setStyleSheet(palette::sheet(gender == 0 ? kChosenGenderStyle : kPlainGenderStyle));
    femaleButton->setStyleSheet(
        palette::sheet(gender == 1 ? kChosenGenderStyle : kPlainGenderStyle));
}

void LoginDialog::onSetPasswordClicked()
{
    // Passwords are taken exactly as typed, without trimming, because a space can be part of one.
    const QString password = newPasswordEdit->text();
    const QString confirmation = confirmPasswordEdit->text();
    // The check answers with the text to show; an empty string means the pair may be sent.
    const QString problem = passwordProblem(password, confirmation);
    if (!problem.isEmpty()) {
        setPasswordStatus->setText(problem);
        return;
    }
    setPasswordStatus->clear();
    // The button stays locked until onLoginPasswordSet restores it, so a second click can't send
    // the request again.
    setPasswordButton->setEnabled(false);
    setPasswordButton->setText(QStringLiteral("提交中..."));
    services.account->setLoginPassword(password, confirmation);
}

void LoginDialog::onLoginPasswordSet(bool success, const QString &msg)
{
    if (!setPasswordButton)
        return; // not from this dialog's page
    // Restored before the outcome is looked at, so that the user can try again after a failure.
    setPasswordButton->setEnabled(true);
    setPasswordButton->setText(QStringLiteral("完成注册"));
    if (!success) {
        setPasswordStatus->setText(servertext::shown(msg));
        return;
    }
    ToastManager::instance()->showToast(msg, ToastManager::Success, this);
    routeAfterLogin();
}

void LoginDialog::onChooseAvatarClicked()
{
    const QString caption = QStringLiteral("选择头像");
    const QString filter = QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)");
    const QString path = chooseFile(caption, filter);
    // Without a path there is nothing to upload, and the current picture and any earlier address
    // stay as they are.
    if (path.isEmpty())
        return;
    // The preview is read from the local file, so it doesn't wait for the upload.
    const QImage image(path);
    if (!image.isNull())
        avatarLabel->setPixmap(roundAvatar(image));
    // Set before the call, so that the answer is recognised however soon it comes.
    avatarUploadPending = true;
    services.account->uploadFile(path);
}

void LoginDialog::onFileUploaded(bool success, const QString &url, const QString &msg)
{
    // The result doesn't say who asked for the upload; the flag keeps an unrelated one from
    // becoming the avatar.
    if (!avatarUploadPending)
        return;
    avatarUploadPending = false;
    if (success) {
        uploadedAvatarUrl = url;
        ToastManager::instance()->showToast(QStringLiteral("头像上传成功"), ToastManager::Success,
                                            this);
        return;
    }
    ToastManager::instance()->showToast(msg.isEmpty() ? QStringLiteral("头像上传失败") : msg,
                                        ToastManager::Error, this);
}

// Picks the picture for a profile without an upload: 0 and 1 have their own, any other value, such
// as the unset -1, gets the general one. The path brings its own leading slash.
QString LoginDialog::defaultAvatarUrl(int gender)
{
    const char *path = gender == 0   ? "/default/male_avatar.png"
                       : gender == 1 ? "/default/female_avatar.png"
                                     : "/default/chat-default-avator.png";
    return buildconfig::avatarHost() + QLatin1String(path);
}

void LoginDialog::onProfileClicked()
{
    // Trimmed first, so a nickname made of spaces counts as empty.
    const QString nickname = nicknameEdit->text().trimmed();
    if (nickname.isEmpty()) {
        profileStatus->setText(kNicknamePrompt);
        return;
    }
    const QString avatar =
        uploadedAvatarUrl.isEmpty() ? defaultAvatarUrl(gender) : uploadedAvatarUrl;
    // The service gets the gender shifted by one: unset -1 becomes 0, male 0 becomes 1, female 1
    // becomes 2. defaultAvatarUrl above takes the unshifted value.
    const int genderCode = gender + 1;
    profileStatus->clear();
    profileButton->setEnabled(false);
    profileButton->setText(QStringLiteral("提交中..."));
    services.account->improveProfile(nickname, genderCode, avatar, QString());
}

// Ends the submit begun in onProfileClicked. A failure keeps the page and its entries for another
// try.
void LoginDialog::onProfileImproved(bool success, const QString &msg)
{
    if (!profileButton)
        return; // not from this dialog's page
    profileButton->setEnabled(true);
    profileButton->setText(QStringLiteral("完成"));
    if (!success) {
        profileStatus->setText(servertext::shown(msg));
        return;
    }
    ToastManager::instance()->showToast(msg, ToastManager::Success, this);
    finishLogin();
}
