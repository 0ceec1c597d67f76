#pragma once

#include "account/AccountRules.h"

#include <QJsonArray>
#include <QWidget>

class AccountApi;
class QVBoxLayout;

// "设备管理": the devices the account is signed in on, the one in use marked, the others signed
// out at once or unbound after a question. The operations' results are handled by its builder,
// MainWindow::buildDeviceManagementPage (account/MainWindow_settingsitems.cpp); the list is this
// page's.
// An account has a handful of devices, so every device is a card of widgets.
class DeviceManagementPage : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceManagementPage(AccountApi *account, QWidget *parent = nullptr);

private:
    void showDevices(bool success, const QJsonArray &devices, const QString &msg);
    QWidget *deviceCard(const accountrules::DeviceRow &device);
    void confirmUnbind(int id);

    AccountApi *m_account = nullptr;
    QVBoxLayout *m_list = nullptr;
};
