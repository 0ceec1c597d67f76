#pragma once

#include <QWidget>

// "账号注销": the warning and "确认注销", whose confirmation only says the feature is coming.
class DeleteAccountPage : public QWidget
{
    Q_OBJECT

public:
    explicit DeleteAccountPage(QWidget *parent = nullptr);

private:
    void confirm();
};
