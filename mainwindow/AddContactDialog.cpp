/*
 * Turns one press of the confirm button into one user search and, on a hit, one friend request.
 * confirm() trims and checks the four boxes with the addcontact rules, locks the button and then
 * starts the search; onSearchResult() unlocks it and either closes the dialog or shows a warning.
 * The values taken at the press travel to the result inside the slot's captures, so text edited
 * while the search runs doesn't change the request. Contacts is only borrowed here: its signal
 * answers the search, and its friend list decides whether a request is needed at all.
 */
#include "mainwindow/AddContactDialog.h"

#include "core/Palette.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "mainwindow/AddContactRules.h"
#include "mainwindow/MainWindowSeams.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the constructor and onSearchResult(), so the button gets back exactly the caption it
// started with.
const char kConfirmText[] = "确认添加";

// The $ names aren't Qt style sheet syntax: the text has to pass through palette::sheet, as
// dialogButton() does, before Qt gets it.
const char kButtonStyle[] = "QPushButton { background: $accent; color: $onAccent; border: none; "
                            "border-radius: 8px; font-size: 14px; } "
                            "QPushButton:hover { background: $accentSoft; }";
const char kConfirmStyle[] = "QPushButton { background: $accent; color: $onAccent; border: none; "
                             "border-radius: 8px; font-size: 14px; font-weight: 600; } "
                             "QPushButton:hover { background: $accentSoft; }";

// The button comes back without a parent; it belongs to the dialog once the layout holding it is
// added to the dialog's layout.
QPushButton *dialogButton(const QString &text, const char *style)
{
    auto *button = new QPushButton(text);
    button->setFixedSize(120, 40);
    button->setStyleSheet(palette::sheet(style));
    return button;
}

} // namespace

AddContactDialog::AddContactDialog(Contacts *contacts, QWidget *parent)
    : QDialog(parent)
    , m_contacts(contacts)
{
    setWindowTitle(QStringLiteral("添加联系人"));
    setFixedSize(480, 520);
    setStyleSheet(palette::sheet(
        "QDialog { background-color: $pane; } QLabel { color: $dialogText; } QLineEdit { "
        "background-color: $field; color: $dialogText; border: 1px solid $fieldBorder; "
        "border-radius: 8px; padding: 10px 14px; font-size: 14px; } QLineEdit:focus { border: "
        "1px solid $accent; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(16);

    auto *title = new QLabel(QStringLiteral("添加联系人"));
    title->setStyleSheet(palette::sheet(
        "font-size: 20px; font-weight: 600; color: $dialogText; padding-bottom: 12px;"));
    layout->addWidget(title);

    // The order of these calls is the order of the boxes from top to bottom.
    nameEdit = addField(layout, QStringLiteral("姓名（选填）"), QStringLiteral("请输入联系人姓名"),
                        "addContactName");
    phoneEdit = addField(layout, QStringLiteral("手机号"), QStringLiteral("请输入手机号"),
                         "addContactPhone");
    accountEdit = addField(layout, QStringLiteral("Nuvarin号"), QStringLiteral("请输入Nuvarin号"),
                           "addContactAccount");
    emailEdit = addField(layout, QStringLiteral("邮箱"), QStringLiteral("请输入邮箱地址"),
                         "addContactEmail");

    auto *note = new QLabel(QStringLiteral("* 手机号、Nuvarin号、邮箱至少填写一项"));
    note->setStyleSheet(palette::sheet("font-size: 13px; color: $dialogNote; padding-top: 8px;"));
    layout->addWidget(note);
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    QPushButton *cancel = dialogButton(QStringLiteral("取消"), kButtonStyle);
    confirmBtn = dialogButton(QString::fromUtf8(kConfirmText), kConfirmStyle);
    confirmBtn->setObjectName(QStringLiteral("addContactConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirmBtn);
    // The row has had no parent until here; this call hands it and both buttons to the dialog.
    layout->addLayout(buttons);
    // Enter searches, wherever the focus is; only the button itself cancels.
    cancel->setAutoDefault(false);
    confirmBtn->setDefault(true);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirmBtn, &QPushButton::clicked, this, &AddContactDialog::confirm);
}

// Adds the caption and then the box at the end of the layout. The layout is already installed on
// the dialog, so the dialog owns both widgets and the returned pointer must not be deleted by the
// caller.
QLineEdit *AddContactDialog::addField(QVBoxLayout *layout, const QString &caption,
                                      const QString &placeholder, const char *objectName)
{
    auto *label = new QLabel(caption);
    label->setStyleSheet(
        palette::sheet("font-size: 14px; color: $dialogCaption; padding-bottom: 4px;"));
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(44);
    layout->addWidget(label);
    layout->addWidget(edit);
    return edit;
}

void AddContactDialog::confirm()
{
    // The order must match the fields of addcontact::Input: name, phone, account number, e-mail.
    // All four are QString, so a swap would still compile.
    const addcontact::Input input = addcontact::trimmed(
        {nameEdit->text(), phoneEdit->text(), accountEdit->text(), emailEdit->text()});
    const QString error = addcontact::validationError(input);
    if (!error.isEmpty()) {
        // Returns before the button is locked, so the form stays usable for a correction.
        warn(QStringLiteral("提示"), error);
        return;
    }
    // Locked before the search starts: a result delivered from within searchUser() would otherwise
    // unlock the button first and leave it locked for good.
    confirmBtn->setEnabled(false);
    confirmBtn->setText(QStringLiteral("搜索中..."));

    // Both come from the same input and must agree: with an account number and a phone typed, the
    // keyword is the account number and the method is ByAccountNumber (4); with the phone alone,
    // the keyword is the phone and the method is BySearch (0).
    const QString keyword = addcontact::searchKeyword(input);
    const int method = addcontact::addMethod(input);
    const QString typedName = input.name;
    // Only one search runs at a time: the button stays disabled until its result.
    pendingSearch =
        connect(m_contacts, &Contacts::searchUserResult, this,
                [this, typedName, keyword, method](bool success, const QString &accid,
                                                   const QString &nickname, const QString &msg) {
                    // Dropped before the result is handled, so that a later result can't run
                    // onSearchResult() a second time for the same press.
                    disconnect(pendingSearch);
                    onSearchResult(success, accid, nickname, msg, typedName, keyword, method);
                });
    // Called after the connect, so a result that comes back at once isn't missed.
    m_contacts->searchUser(keyword);
}

void AddContactDialog::onSearchResult(bool success, const QString &accid, const QString &nickname,
                                      const QString &msg, const QString &typedName,
                                      const QString &keyword, int addMethod)
{
    // Unlocked on every outcome, since a miss keeps the dialog open and the user needs the button
    // again.
    confirmBtn->setEnabled(true);
    confirmBtn->setText(QString::fromUtf8(kConfirmText));
    // A success without an account id counts as a miss, as there is no one to send a request to.
    if (success && !accid.isEmpty()) {
        // A friend already: nothing to ask the back end, and the user is told so.
        const QList<FriendInfo> friends = m_contacts->getFriendList();
        if (std::any_of(friends.cbegin(), friends.cend(),
                        [&accid](const FriendInfo &info) { return info.accid == accid; })) {
            // Shown on the parent widget because this dialog closes on the next line.
            ToastManager::instance()->showToast(QStringLiteral("已经是好友"), ToastManager::Info,
                                                parentWidget());
            accept();
            return;
        }
        m_contacts->addFriend(accid, addcontact::noteName(typedName, nickname, keyword), QString(),
                              addMethod);
        // Closes as soon as the request is handed over, without waiting for an answer to it.
        accept();
        return;
    }
    warn(QStringLiteral("添加失败"), addcontact::searchFailureText(msg));
}

// The box lives on the stack, so run() has to be done with it by the time it returns.
void AddContactDialog::warn(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    mainseams::run(box);
}
