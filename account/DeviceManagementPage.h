#pragma once

#include "account/AccountRules.h"
#include "account/ItemHost.h"

#include <QJsonArray>
#include <QWidget>

class AccountApi;
class QVBoxLayout;

// "设备管理": the devices the account is signed in on, the one in use marked, the others signed
// out at once or unbound after a question. The operations' results are toasted on the window
// while the page is shown; one that took opens the item again, with the list as it is now.
// An account has a handful of devices, so every device is a card of widgets.
class DeviceManagementPage : public QWidget
{
    Q_OBJECT

public:
    DeviceManagementPage(AccountApi *account, const ItemHost &host, QWidget *parent = nullptr);

private:
    void showDevices(bool success, const QJsonArray &devices, const QString &msg);
    QWidget *deviceCard(const accountrules::DeviceRow &device);
    void confirmUnbind(int id);

    AccountApi *m_account = nullptr;
    ItemHost m_host;
    QVBoxLayout *m_list = nullptr;
};
