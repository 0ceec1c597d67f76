#pragma once

#include <QWidget>

class AccountApi;
class QLineEdit;
class QPushButton;

// "修改密码": the old password, the new one and its confirmation. Nothing is sent unless all three
// are filled and the two new ones match; the button waits for the back end's answer, which the
// window shows even after the page has gone.
class PasswordPage : public QWidget
{
    Q_OBJECT

public:
    PasswordPage(AccountApi *account, QWidget *window, QWidget *parent = nullptr);

private:
    QLineEdit *passwordEdit(const QString &placeholder, const QString &name);
    void submit();

    AccountApi *m_account = nullptr;
    QWidget *m_window = nullptr;
    QLineEdit *m_old = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_confirm = nullptr;
    QPushButton *m_submit = nullptr;
};
