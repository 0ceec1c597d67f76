/*
 * Resets a forgotten password in a modal dialog. The user has a code sent to the account, then
 * submits account, code and the new password twice. The handlers share the widgets through copied
 * pointers and the request state through a shared pointer. Failures stay in the status line with
 * the dialog open; a success shows a toast on the login dialog and closes this one.
 */
#include "core/LoginDialog.h"

#include "core/AccountApi.h"
#include "core/LoginWidgets.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// The reset-password dialog opened by "忘记密码".

using namespace loginui;

namespace {

// Pointers handed from the builder to the handlers, which each keep a copy; the struct doesn't own
// the widgets.
struct ResetDialog
{
    QDialog *dialog = nullptr;
    QLineEdit *account = nullptr;
    QLineEdit *code = nullptr;
    QPushButton *sendCode = nullptr;
    QLineEdit *password = nullptr;
    QLineEdit *confirmation = nullptr;
    QLabel *status = nullptr;
    QPushButton *submit = nullptr;
};

// What the dialog's handlers share: whether its code request awaits an answer, and the countdown.
struct ResetState
{
    bool codeRequested = false;
    int countdown = 0;
};

// Lays out the form without connecting anything; showResetPasswordDialog adds the behaviour.
ResetDialog buildResetDialog(QWidget *parent)
{
    ResetDialog ui;
    const ChildDialog child =
        makeChildDialog(parent, QStringLiteral("resetPasswordDialog"),
                        QStringLiteral("重置密码 - Nuvarin"), QSize(360, 420),
                        palette::sheet("QDialog { background-color: $content; }"
                                       " QLabel { color: $textSecondary; font-size: 13px; }"),
                        QMargins(30, 24, 30, 20));
    ui.dialog = child.dialog;
    QVBoxLayout *layout = child.layout;
    auto *title = new QLabel(QStringLiteral("重置密码"), ui.dialog);
    title->setStyleSheet(palette::sheet(kTitleStyle));
    layout->addWidget(title);
    ui.account = makeLineEdit(ui.dialog, QStringLiteral("输入手机号/邮箱"));
    layout->addWidget(ui.account);
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    ui.code = makeLineEdit(ui.dialog, QStringLiteral("输入验证码"));
    codeRow->addWidget(ui.code, 1);
    ui.sendCode =
        makeButton(ui.dialog, QStringLiteral("获取验证码"), kSmallButtonStyle, kButtonHeight);
    ui.sendCode->setMinimumWidth(100);
    codeRow->addWidget(ui.sendCode);
    layout->addLayout(codeRow);
    ui.password = makeLineEdit(ui.dialog, QStringLiteral("输入新密码（6-30位）"), true);
    layout->addWidget(makePasswordRow(ui.dialog, ui.password));
    ui.confirmation = makeLineEdit(ui.dialog, QStringLiteral("确认新密码"), true);
    layout->addWidget(makePasswordRow(ui.dialog, ui.confirmation));
    ui.status = new QLabel(ui.dialog);
    // Messages from the server land here, and plain text keeps any markup in them from being
    // rendered.
    ui.status->setTextFormat(Qt::PlainText);
    ui.status->setWordWrap(true);
    ui.status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui.status->setStyleSheet(palette::sheet(kStatusStyle));
    layout->addWidget(ui.status);
    ui.submit =
        makeButton(ui.dialog, QStringLiteral("确认修改"), kPrimaryButtonStyle, kButtonHeight);
    layout->addWidget(ui.submit);
    layout->addStretch();
    return ui;
}

} // namespace

void LoginDialog::showResetPasswordDialog()
{
    const ResetDialog ui = buildResetDialog(this);
    // The handlers keep this state alive after the function's own copy is gone. The countdown
    // relies on that, as it is given the address of a field inside it.
    auto state = std::make_shared<ResetState>();
    AccountApi *service = services.account;

    connect(ui.sendCode, &QPushButton::clicked, ui.dialog, [ui, state, service] {
        const QString account = ui.account->text().trimmed();
        if (account.isEmpty()) {
            showStatus(ui.status, QStringLiteral("请输入手机号/邮箱"), Status::Error);
            return;
        }
        // Set before the call, so that even an immediate answer counts as this dialog's own.
        state->codeRequested = true;
        ui.sendCode->setEnabled(false);
        service->sendLoginCode(account);
    });
    connect(service, &AccountApi::verifyCodeSent, ui.dialog,
            [ui, state](bool success, const QString &msg) {
                // The code is requested with sendLoginCode and its answer names no account or
                // sender. Without the flag, the answer to a request made elsewhere would start the
                // countdown here.
                if (!state->codeRequested)
                    return;
                state->codeRequested = false;
                if (!success) {
                    // Only a failure frees the button at once; after a success the countdown takes
                    // charge of it.
                    ui.sendCode->setEnabled(true);
                    showStatus(ui.status, msg, Status::Error);
                    return;
                }
                showStatus(ui.status, QStringLiteral("验证码已发送"), Status::Success);
                startCodeCountdown(ui.dialog, ui.sendCode, &state->countdown,
                                   QStringLiteral("获取验证码"));
            });
    connect(ui.submit, &QPushButton::clicked, ui.dialog, [ui, service] {
        const QString account = ui.account->text().trimmed();
        const QString code = ui.code->text().trimmed();
        // Unlike account and code, the passwords are not trimmed, so spaces in them count.
        const QString password = ui.password->text();
        const QString confirmation = ui.confirmation->text();
        // The messages below are set directly, so the error colour is put in place first; an
        // earlier success message may have left another.
        ui.status->setStyleSheet(palette::sheet("color: $error;"));
        if (account.isEmpty() || code.isEmpty()) {
            ui.status->setText(QStringLiteral("请填写完整信息"));
            return;
        }
        // Runs last of the local checks and returns the text to show, or an empty string when the
        // pair is acceptable.
        const QString problem = passwordProblem(password, confirmation);
        if (!problem.isEmpty()) {
            ui.status->setText(problem);
            return;
        }
        ui.status->clear();
        // Keeps a second click from sending the request again until passwordResetResult arrives.
        ui.submit->setEnabled(false);
        ui.submit->setText(QStringLiteral("提交中..."));
        service->resetPassword(account, code, password, confirmation);
    });
    connect(service, &AccountApi::passwordResetResult, ui.dialog,
            [this, ui](bool success, const QString &msg) {
                ui.submit->setEnabled(true);
                ui.submit->setText(QStringLiteral("确认修改"));
                if (!success) {
                    showStatus(ui.status, msg, Status::Error);
                    return;
                }
                // Shown on the login dialog, because the reset dialog closes on the next line.
                ToastManager::instance()->showToast(msg, ToastManager::Success, this);
                ui.dialog->accept();
            });
    // Blocks until the dialog ends, so the connections above have to be made before it.
    runChildDialog(*ui.dialog);
}
