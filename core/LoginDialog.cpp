#include "core/LoginDialog.h"

#include "core/NimService.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUI();
    NimService *service = NimService::instance();
    connect(service, &NimService::loginSuccess, this, &QDialog::accept);
    connect(service, &NimService::loginFailed, this, &LoginDialog::onLoginFailed);
}

void LoginDialog::setupUI()
{
    setWindowTitle(QStringLiteral("Nuvarin"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("登录 Nuvarin"), this));

    auto *form = new QFormLayout;
    accountEdit = new QLineEdit(this);
    accountEdit->setObjectName(QStringLiteral("accountEdit"));
    accountEdit->setPlaceholderText(QStringLiteral("手机号/邮箱"));
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setPlaceholderText(QStringLiteral("密码"));
    form->addRow(QStringLiteral("账号"), accountEdit);
    form->addRow(QStringLiteral("密码"), passwordEdit);
    layout->addLayout(form);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    loginButton = buttons->button(QDialogButtonBox::Ok);
    loginButton->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::onLoginClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void LoginDialog::onLoginClicked()
{
    statusLabel->setText(QStringLiteral("正在登录..."));
    loginButton->setEnabled(false);
    NimService::instance()->login(accountEdit->text().trimmed(), passwordEdit->text());
}

void LoginDialog::onLoginFailed(const QString &reason)
{
    statusLabel->setText(reason);
    loginButton->setEnabled(true);
}
