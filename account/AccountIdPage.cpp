/*
 * Shows the current account number, lets the user edit it and sends the trimmed text to the back
 * end. A save locks the button, waits for the result signal, then unlocks the button, toasts the
 * message and, on success, asks the host to open the item again so that the page shows the new
 * number. The answer's handler is tied to the window instead of the page, so it works on copies
 * and guarded pointers and never on the page's members.
 */
#include "account/AccountIdPage.h"

#include "account/AccountRules.h"
#include "account/AccountStyle.h"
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

// Shared by the constructor and the answer's handler, so the button gets back exactly the caption
// it started with.
const QString kSaveText = QStringLiteral("保存");
const QString kTag = QStringLiteral("set_account");

} // namespace

AccountIdPage::AccountIdPage(AccountApi *account, const UserInfo &user, const ItemHost &host,
                             QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_host(host)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("accountIdPage"));
    layout->addWidget(settingsui::heading(QStringLiteral("Nuvarin号设置")));
    QLabel *current =
        settingsui::note(accountrules::currentAccountText(user.account), 14, "$menuText");
    current->setObjectName(QStringLiteral("currentAccountLabel"));
    layout->addWidget(current);
    layout->addWidget(settingsui::note(
        QStringLiteral(
            "Nuvarin号为您的唯一身份标识，设置后可供好友通过Nuvarin号搜索添加，请谨慎设置"),
        13, "$sectionTitle"));
    m_edit = settingsui::field(QStringLiteral("请输入Nuvarin号"));
    m_edit->setObjectName(QStringLiteral("accountEdit"));
    // Starts from the stored number, so a small correction needs no retyping. The text is put in
    // as it is, whereas the label above shows it through currentAccountText.
    m_edit->setText(user.account);
    layout->addWidget(m_edit);
    layout->addStretch();

    m_saveButton = new QPushButton(kSaveText);
    m_saveButton->setObjectName(QStringLiteral("saveAccountButton"));
    m_saveButton->setFixedHeight(48);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    m_saveButton->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; font-size: 15px; border: none; "
        "border-radius: 24px; }"
        "QPushButton:hover { background: $saveHover; }"
        "QPushButton:disabled { background: $switchOff; color: $sectionTitle; }"));
    layout->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &AccountIdPage::save);
}

void AccountIdPage::save()
{
    const QString account = m_edit->text().trimmed();
    if (account.isEmpty()) {
        ToastManager::instance()->showToast(QStringLiteral("请输入Nuvarin号"), ToastManager::Info,
                                            m_host.window);
        return;
    }
    // Locked before the request goes out, so a second click cannot start another save while this
    // one waits. The handler below is what unlocks it, on success and on failure alike.
    m_saveButton->setEnabled(false);
    m_saveButton->setText(QStringLiteral("保存中..."));
    // The answer may come after the page has gone: the window takes it.
    const QPointer<QWidget> page(this);
    const QPointer<QPushButton> button(m_saveButton);
    // A copy, since m_host dies with the page while the handler may still need the window and the
    // reopen callback.
    const ItemHost host = m_host;
    connectOnce(m_account, &AccountApi::accountSetResult, host.window,
                [page, button, host](bool success, const QString &msg) {
                    // The pointer is null once the page, and with it the button, has been
                    // destroyed; the toast below is shown even then.
                    if (button) {
                        button->setEnabled(true);
                        button->setText(kSaveText);
                    }
                    ToastManager::instance()->showToast(
                        msg, success ? ToastManager::Success : ToastManager::Info, host.window);
                    // Only the page that asked is rebuilt; another item may hold the slot now.
                    if (success && page && host.reopen)
                        host.reopen(kTag);
                });
    // Sent last, after the handler is in place, so that even an immediate answer is caught.
    m_account->setAccount(account);
}
