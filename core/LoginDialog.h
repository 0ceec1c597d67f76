#pragma once

#include <QDialog>

// Sign-in dialog run by start-up before the main window exists.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent = nullptr);

private:
    void setupUI();
};
