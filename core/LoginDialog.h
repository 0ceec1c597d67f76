#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Sign-in dialog run by start-up before the main window exists: account and password, signed in
// through the service's password login.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent = nullptr);

private:
    void setupUI();
    void onLoginClicked();
    void onLoginFailed(const QString &reason);

    QLineEdit *accountEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *loginButton = nullptr;
};
