/*
 * Lets the user change the password: three hidden fields, a check and one request to the account
 * API. submit() shows a problem as a toast, or locks the button and sends the request. The answer
 * belongs to the window and not to the page, so it is reported even when the page has been closed
 * meanwhile.
 */
#include "account/PasswordPage.h"

#include "account/AccountRules.h"
#include "account/SettingsWidgets.h"
#include "core/AccountApi.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSubmitText = QStringLiteral("确认修改");

} // namespace

PasswordPage::PasswordPage(AccountApi *account, QWidget *window, QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_window(window)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("passwordPage"));
    layout->addWidget(settingsui::title(QStringLiteral("修改密码")));
    m_old = passwordEdit(QStringLiteral("旧密码"), QStringLiteral("oldPasswordEdit"));
    m_new = passwordEdit(QStringLiteral("新密码"), QStringLiteral("newPasswordEdit"));
    m_confirm = passwordEdit(QStringLiteral("确认新密码"), QStringLiteral("confirmPasswordEdit"));
    for (QLineEdit *edit : {m_old, m_new, m_confirm})
        layout->addWidget(edit);
    layout->addStretch();
    m_submit = settingsui::accentButton(kSubmitText);
    m_submit->setObjectName(QStringLiteral("changePasswordButton"));
    layout->addWidget(m_submit);
    connect(m_submit, &QPushButton::clicked, this, &PasswordPage::submit);
}

QLineEdit *PasswordPage::passwordEdit(const QString &placeholder, const QString &name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    // Typed characters are masked in all three fields.
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(palette::sheet(
        "QLineEdit { background: $pane; border: 1px solid $menuBorder; border-radius: 8px; "
        "padding: 10px; color: $menuText; font-size: 14px; }"));
    return edit;
}

// The check comes first, so a refused entry leaves the button usable and the fields as typed.
void PasswordPage::submit()
{
    const QString problem =
        accountrules::passwordProblem(m_old->text(), m_new->text(), m_confirm->text());
    if (!problem.isEmpty()) {
        ToastManager::instance()->showToast(problem, ToastManager::Info, m_window);
        return;
    }
    // Locked until the answer, so a second click cannot send a second request.
    m_submit->setEnabled(false);
    m_submit->setText(QStringLiteral("提交中..."));
    // The page may be deleted before the answer comes. This pointer then turns null and the button
    // is skipped, while the toast still appears.
    const QPointer<QPushButton> button(m_submit);
    // A local copy lets the handler do without "this", which may be gone by then.
    QWidget *window = m_window;
    // Connected before the request, so an answer given during the call is not missed.
    connectOnce(m_account, &AccountApi::passwordChanged, window,
                [button, window](bool success, const QString &msg) {
                    if (button) {
                        button->setEnabled(true);
                        button->setText(kSubmitText);
                    }
                    ToastManager::instance()->showToast(
                        msg, success ? ToastManager::Success : ToastManager::Error, window);
                });
    // The confirmation field serves only the check above and is not sent.
    m_account->changePassword(m_old->text(), m_new->text());
}
