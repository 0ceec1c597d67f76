/*
 * Gates actions on the real-name check and builds settings pages from the services handed in by
 * the items' table. On refusal the gate calls openSettingsItem, which comes back through that
 * table to the real-name page's builder. The builders return pages without a parent;
 * placeSettingsItem then adds them to the content stack, which owns them from there on.
 */
#include "mainwindow/MainWindow.h"

#include "account/AccountBindingPage.h"
#include "account/AccountIdPage.h"
#include "account/DeviceManagementPage.h"
#include "account/GeneralSettingsPage.h"
#include "account/MyQrCodePage.h"
#include "account/RealNameAuthPage.h"
#include "account/SettingsItems.h"
#include "account/SettingsRules.h"
#include "core/Session.h"
#include "core/ToastManager.h"

// The window's own builders of settings item pages, rows of the items' table
// (account/MainWindow_settingsitems.cpp) beside those of account/SettingsItems.cpp, and the
// real-name gate that opens one of them.

bool MainWindow::requireRealNameAuth()
{
    // The answer comes from the session's record as it stands now. Nothing here waits for the user
    // to finish the check, so a caller that gets false has to drop its action and ask again later.
    const UserInfo &user = m_services.session->user();
    if (settingsrules::passedRealName(user.riskValue, user.approveStatus))
        return true;
    ToastManager::instance()->showToast(QStringLiteral("请先完成实名认证"), ToastManager::Info,
                                        this);
    openSettingsItem(QStringLiteral("real_name_auth"));
    return false;
}

// The services struct is a local of buildSettingsItem and is gone once the page is built, so
// builders pass on what it points to, not the struct itself.
QWidget *MainWindow::buildGeneralSettingsPage(const ItemHost &,
                                              const SettingsItemServices &services)
{
    return new GeneralSettingsPage(*services.startAtLogin);
}

QWidget *MainWindow::buildAccountIdPage(const ItemHost &host, const SettingsItemServices &services)
{
    return new AccountIdPage(services.account, services.session->user(), host);
}

QWidget *MainWindow::buildAccountBindingPage(const ItemHost &host,
                                             const SettingsItemServices &services)
{
    return new AccountBindingPage(services.account, host);
}

QWidget *MainWindow::buildDeviceManagementPage(const ItemHost &host,
                                               const SettingsItemServices &services)
{
    return new DeviceManagementPage(services.account, host);
}

QWidget *MainWindow::buildRealNameAuthPage(const ItemHost &host,
                                           const SettingsItemServices &services)
{
    return new RealNameAuthPage(services.account, services.session->user(), host);
}

QWidget *MainWindow::buildMyQrCodePage(const ItemHost &host, const SettingsItemServices &services)
{
    return new MyQrCodePage(services.session->user(), host);
}
