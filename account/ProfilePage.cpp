/*
 * Shows the user's profile, where some rows are edited in place and others open an item of the
 * host. The constructor puts the rows into a scrolling column and the save button below it. save()
 * sends the editable fields together, while a new avatar takes its own path: changeAvatar()
 * uploads the file, and AvatarChange then sets the returned URL on the account and fetches the
 * picture. Answers are tied to the host's window, so they are reported even after the page has
 * closed.
 */
#include "account/ProfilePage.h"

#include "account/AccountRules.h"
#include "account/AccountStyle.h"
#include "account/SettingsRules.h"
#include "account/SettingsWidgets.h"
#include "core/AccountApi.h"
#include "core/AvatarLoader.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/ToastManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Used when the button is built and again when an answer restores it after "保存中...".
const QString kSaveText = QStringLiteral("保存修改");
constexpr int kRowHeight = 52;
constexpr int kAvatarRowHeight = 68;
constexpr int kCaptionWidth = 80;

// The rows that open an item look like the avatar row.
const char kRowButtonSheet[] = "QPushButton#%1 { background: $pane; border: none; "
                               "border-radius: 10px; text-align: left; }"
                               "QPushButton#%1:hover { background: $meCard; }";

AvatarLoader::Style roundStyle()
{
    AvatarLoader::Style style;
    style.size = ProfilePage::kAvatarSize;
    // A radius of half the size makes the square a circle.
    style.radius = ProfilePage::kAvatarSize / 2;
    style.cropCentre = true;
    style.cropTopLeft = true;
    return style;
}

void showRound(QLabel *label, const QPixmap &picture)
{
    label->setPixmap(picture);
    label->setText(QString());
    // Replaces the sheet of the letter or the empty disc, whose background would otherwise still
    // be drawn around the picture.
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFixedWidth(kCaptionWidth);
    // The caption may lie on a row button; letting the mouse through makes a click on it count as
    // a click on the row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(
        palette::sheet("color: $rowCaption; font-size: 14px; background: transparent;"));
    return label;
}

QLabel *chevron()
{
    auto *label = new QLabel(QStringLiteral("›"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(
        palette::sheet("color: $rowChevron; font-size: 20px; background: transparent;"));
    return label;
}

QPushButton *rowButton(const QString &name, int height)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    // The name fills both places of the sheet, so "avatarRow" gives "QPushButton#avatarRow" and
    // its hover rule. The name must therefore be usable as a style sheet id, and the rules touch
    // this button only.
    button->setStyleSheet(palette::sheet(QString::fromLatin1(kRowButtonSheet).arg(name).toUtf8()));
    return button;
}

void toast(const QString &text, int kind, QWidget *window)
{
    ToastManager::instance()->showToast(text, kind, window);
}

// The steps of an avatar change after the upload has started. The window holds them: the toasts
// come whether or not the page is still there, the picture only while it is.
struct AvatarChange
{
    AccountApi *account;
    AvatarLoader *loader;
    // Turns null when the page and its label are deleted, which is how updated() knows to leave
    // out the picture.
    QPointer<QLabel> avatar;
    // The context of both connections, so it has to outlive the page for the toasts to appear.
    QWidget *window;

    // Second step: the file is on the server, and its URL still has to be made the user's avatar.
    void uploaded(bool success, const QString &url, const QString &msg) const
    {
        // Success without a URL is treated as a failure, since there would be nothing to set. The
        // server's message is preferred, and the fixed text stands in when it is empty.
        if (!success || url.isEmpty()) {
            toast(msg.isEmpty() ? QStringLiteral("头像上传失败") : msg, ToastManager::Error,
                  window);
            return;
        }
        // This object lives inside the handler of the upload's answer, so the next handler takes a
        // copy of its own and does not rely on "this".
        const AvatarChange change = *this;
        // Connected before the update is sent, so an answer given during the call is not missed.
        connectOnce(account, &AccountApi::userInfoUpdated, window,
                    [change, url](bool updated, const QString &text) {
                        change.updated(updated, url, text);
                    });
        account->updateAvatar(url);
    }

    // Last step: the account has answered the new URL. Only now is the picture on the page
    // replaced, so a refused change leaves the old one in place.
    void updated(bool success, const QString &url, const QString &msg) const
    {
        if (!success) {
            toast(msg.isEmpty() ? QStringLiteral("头像更新失败") : msg, ToastManager::Error,
                  window);
            return;
        }
        if (QLabel *label = avatar) {
            loader->fetch(url, roundStyle(), label,
                          [label](const QPixmap &picture, const QString &) {
                              // When the picture cannot be loaded the label keeps its look; the
                              // change itself has succeeded all the same.
                              if (!picture.isNull())
                                  showRound(label, picture);
                          });
        }
        // Does not wait for the picture, because the toast is about the account's answer and not
        // the download.
        toast(QStringLiteral("头像更新成功"), ToastManager::Success, window);
    }
};

} // namespace

ProfilePage::ProfilePage(AccountApi *account, AvatarLoader *loader, const UserInfo &user,
                         const ItemHost &host, QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_loader(loader)
    , m_host(host)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("profilePage"));
    layout->addWidget(settingsui::heading(QStringLiteral("个人信息")));
    QVBoxLayout *column = nullptr;
    // scrollColumn() hands back the scrolling area and, through the second argument, the layout
    // inside it that the rows go into.
    layout->addWidget(settingsui::scrollColumn(20, &column), 1);
    column->addWidget(buildAvatarRow(user));
    column->addWidget(buildRows(user));
    column->addStretch();
    // Added to the outer layout and not to the column, so the button stays in view while the rows
    // scroll.
    layout->addWidget(buildSaveButton());
}

// The whole row is one button that starts changeAvatar(). Its label is kept in m_avatar, because a
// later change has to replace the picture.
QWidget *ProfilePage::buildAvatarRow(const UserInfo &user)
{
    QPushButton *button = rowButton(QStringLiteral("avatarRow"), kAvatarRowHeight);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 0, 12, 0);
    row->addWidget(caption(QStringLiteral("头像")));
    m_avatar = new QLabel;
    m_avatar->setObjectName(QStringLiteral("profileAvatar"));
    m_avatar->setFixedSize(kAvatarSize, kAvatarSize);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a URL the nickname's letter stands in for the picture. With one, a plain disc is
    // shown until the picture arrives, and stays if none does.
    if (user.avatarUrl.isEmpty()) {
        m_avatar->setText(settingsrules::cardLetter(user.nickname));
        m_avatar->setStyleSheet(palette::sheet("color: $onAccent; font-size: 16px; font-weight: "
                                               "bold; background: $accent; border-radius: 22px;"));
    } else {
        m_avatar->setStyleSheet(palette::sheet("background: $avatarDisc; border-radius: 22px;"));
        // A local pointer lets the handler capture the label alone and not the page.
        QLabel *label = m_avatar;
        m_loader->fetch(user.avatarUrl, roundStyle(), label,
                        [label](const QPixmap &picture, const QString &) {
                            if (!picture.isNull())
                                showRound(label, picture);
                        });
    }
    row->addWidget(m_avatar);
    row->addStretch();
    row->addWidget(chevron());
    connect(button, &QPushButton::clicked, this, &ProfilePage::changeAvatar);
    return button;
}

// Builds the rows from the user's data. Those given an empty tag hold an editor that save() reads
// through a member; those with a tag only show a value and open the item of that tag.
QWidget *ProfilePage::buildRows(const UserInfo &user)
{
    auto *rows = new QWidget;
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    const char *editSheet = "QLineEdit { background: transparent; color: $onAccent; "
                            "font-size: 14px; border: none; }";
    m_nickname = new QLineEdit(user.nickname);
    m_nickname->setObjectName(QStringLiteral("nicknameEdit"));
    m_nickname->setStyleSheet(palette::sheet(editSheet));
    layout->addWidget(row(QStringLiteral("昵称"), m_nickname, QString()));

    QLabel *account = valueLabel(user.account.isEmpty() ? QStringLiteral("未设置")
                                                        : servertext::name(user.account));
    layout->addWidget(row(QStringLiteral("Nuvarin号"), account, QStringLiteral("set_account")));

    m_gender = new QComboBox;
    m_gender->setObjectName(QStringLiteral("genderCombo"));
    // The position is the value: save() sends the index as text, so "男" goes out as "1" and "女" as
    // "2". Reordering these entries would change what is stored.
    m_gender->addItems({QStringLiteral("未设置"), QStringLiteral("男"), QStringLiteral("女")});
    m_gender->setCurrentIndex(accountrules::genderIndex(user.gender));
    m_gender->setStyleSheet(palette::sheet(
        "QComboBox { background: transparent; color: $onAccent; font-size: 14px; border: none; }"
        "QComboBox QAbstractItemView { background: $field; color: $text; "
        "selection-background-color: $rowSelected; }"));
    layout->addWidget(row(QStringLiteral("性别"), m_gender, QString()));

    // The row tells whether a phone is bound, judged by the user name being filled; the number
    // itself is not shown.
    QLabel *phone = valueLabel(accountrules::boundText(!user.username.isEmpty()));
    phone->setObjectName(QStringLiteral("phoneValue"));
    layout->addWidget(row(QStringLiteral("手机号"), phone, QStringLiteral("bind_manage")));
    QLabel *email =
        valueLabel(accountrules::boundText(user.email == accountrules::boundText(true)));
    email->setObjectName(QStringLiteral("emailValue"));
    layout->addWidget(row(QStringLiteral("邮箱"), email, QStringLiteral("bind_manage")));

    QLabel *keyword = valueLabel(QStringLiteral("添加"));
    keyword->setObjectName(QStringLiteral("keywordValue"));
    layout->addWidget(row(QStringLiteral("关键词"), keyword, QStringLiteral("keyword_config")));
    // The label is the context, so the connection ends with it and the captured pointer stays
    // valid. It is not a one-time connection: a later load of the keywords updates the row too. A
    // failed or empty answer leaves the text as it is.
    connect(m_account, &AccountApi::userKeywordsLoaded, keyword,
            [keyword](bool success, const QStringList &keywords) {
                if (success && !keywords.isEmpty())
                    keyword->setText(servertext::name(keywords.first()));
            });
    // Asked for only after the connection is in place, so the answer cannot come too early.
    m_account->fetchUserKeywords();

    layout->addWidget(buildIntroduction(user));

    m_area = new QLineEdit(user.area);
    m_area->setObjectName(QStringLiteral("areaEdit"));
    m_area->setPlaceholderText(QStringLiteral("未设置"));
    m_area->setStyleSheet(palette::sheet(editSheet));
    layout->addWidget(row(QStringLiteral("地区"), m_area, QString()));
    return rows;
}

// Puts a caption and a value into one row and takes over the value. An empty tag gives a plain
// card, whose editor receives the clicks itself; any other tag gives a button with a chevron.
QWidget *ProfilePage::row(const QString &title, QWidget *value, const QString &tag)
{
    QWidget *widget = nullptr;
    QHBoxLayout *layout = nullptr;
    if (tag.isEmpty()) {
        widget = settingsui::card(kRowHeight, &layout);
    } else {
        // The tag becomes part of the object name, as in "row_set_account". The phone and email
        // rows share a tag and therefore a name, so a search by name cannot tell them apart.
        QPushButton *button = rowButton(QStringLiteral("row_") + tag, kRowHeight);
        layout = new QHBoxLayout(button);
        // Clicks on the value must reach the button beneath it.
        value->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The tag is captured by value, since the argument is gone by the time of a click. A host
        // without an open function makes the click do nothing.
        connect(button, &QPushButton::clicked, this, [this, tag] {
            if (m_host.open)
                m_host.open(tag);
        });
        widget = button;
    }
    layout->setContentsMargins(16, 0, 12, 0);
    layout->addWidget(caption(title));
    layout->addWidget(value, 1);
    if (!tag.isEmpty())
        layout->addWidget(chevron());
    return widget;
}

QLabel *ProfilePage::valueLabel(const QString &text)
{
    auto *label = new QLabel(text);
    // Account names and keywords are not the program's own text, so markup in them is shown as
    // letters.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        palette::sheet("color: $rowValue; font-size: 14px; background: transparent;"));
    return label;
}

QWidget *ProfilePage::buildIntroduction(const UserInfo &user)
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *label = new QLabel(QStringLiteral("个人介绍"));
    label->setStyleSheet(
        palette::sheet("color: $rowCaption; font-size: 13px; background: transparent;"));
    layout->addWidget(label);
    m_introduction = new QTextEdit;
    m_introduction->setObjectName(QStringLiteral("introductionEdit"));
    // Pasted text loses its formatting here, which fits save(): it sends the introduction as plain
    // text.
    m_introduction->setAcceptRichText(false);
    m_introduction->setMaximumHeight(80);
    m_introduction->setPlaceholderText(QStringLiteral("介绍一下自己..."));
    if (!user.sign.isEmpty())
        m_introduction->setPlainText(user.sign);
    m_introduction->setStyleSheet(palette::sheet(
        "QTextEdit { background: $pane; color: $text; font-size: 14px; border: 1px solid "
        "$separator; border-radius: 10px; padding: 12px; }"
        "QTextEdit:focus { border: 1px solid $fieldFocus; }"));
    layout->addWidget(m_introduction);
    return block;
}

QPushButton *ProfilePage::buildSaveButton()
{
    m_saveButton = new QPushButton(kSaveText);
    m_saveButton->setObjectName(QStringLiteral("saveProfileButton"));
    m_saveButton->setFixedHeight(48);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    // The disabled colours are the ones seen while save() waits for its answer.
    m_saveButton->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; font-size: 15px; font-weight: 600; "
        "border: none; border-radius: 24px; }"
        "QPushButton:hover { background: $saveHover; }"
        "QPushButton:pressed { background: $savePressed; }"
        "QPushButton:disabled { background: $saveDisabled; color: $saveDisabledText; }"));
    connect(m_saveButton, &QPushButton::clicked, this, &ProfilePage::save);
    return m_saveButton;
}

// Sends the editable fields as they stand, changed or not. No check is made here; the back end's
// answer decides.
void ProfilePage::save()
{
    const QString nickname = m_nickname->text();
    const QString gender = QString::number(m_gender->currentIndex());
    const QString area = m_area->text();
    const QString introduction = m_introduction->toPlainText();
    // Locked until the answer, so one click gives one request.
    m_saveButton->setEnabled(false);
    m_saveButton->setText(QStringLiteral("保存中..."));
    // The page may be closed before the answer. The pointer is then null and the button is left
    // alone.
    const QPointer<QPushButton> button(m_saveButton);
    // The handler works on its own copy of the host, because m_host goes away with the page.
    const ItemHost host = m_host;
    // The window as context keeps the answer alive beyond the page. The connection comes before
    // the request, as in the avatar steps.
    connectOnce(m_account, &AccountApi::userInfoUpdated, host.window,
                [button, host](bool success, const QString &msg) {
                    if (button) {
                        button->setEnabled(true);
                        button->setText(kSaveText);
                    }
                    if (success) {
                        toast(msg, ToastManager::Success, host.window);
                        // Called only after a successful save, so the host can react to the new
                        // data.
                        if (host.userChanged)
                            host.userChanged();
                        return;
                    }
                    // A failure is shown in a box that waits for OK. The button is usable again by
                    // then and the entries are untouched, so the user can correct them and save
                    // once more.
                    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"),
                                    servertext::shown(msg), QMessageBox::Ok, host.window);
                    box.setTextFormat(Qt::PlainText);
                    box.exec();
                });
    m_account->updateUserProfile(nickname, gender, area, introduction, QString());
}

// First step of an avatar change: picks and checks a file, then starts the upload. Without a
// chooser, or when the choice is cancelled, nothing happens.
void ProfilePage::changeAvatar()
{
    if (!m_host.chooseFile)
        return;
    const QString path = m_host.chooseFile(QStringLiteral("选择头像"),
                                           QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp)"));
    if (path.isEmpty())
        return;
    // The dialog's filter looks at file names only. Decoding the picture here keeps a damaged or
    // renamed file from being uploaded.
    if (QImage(path).isNull()) {
        toast(QStringLiteral("图片文件无法读取"), ToastManager::Error, m_host.window);
        return;
    }
    // Takes along all that the later steps need, so none of them touches the page, which may be
    // closed during the upload.
    const AvatarChange change{m_account, m_loader, m_avatar, m_host.window};
    // Connected before the upload starts; from here uploaded() and then updated() carry on.
    connectOnce(m_account, &AccountApi::fileUploaded, change.window,
                [change](bool success, const QString &url, const QString &msg) {
                    change.uploaded(success, url, msg);
                });
    m_account->uploadFile(path);
}
