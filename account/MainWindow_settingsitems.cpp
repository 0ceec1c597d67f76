#include "mainwindow/MainWindow.h"

#include "account/AccountBindingPage.h"
#include "account/AccountIdPage.h"
#include "account/DeviceManagementPage.h"
#include "account/GeneralSettingsPage.h"
#include "account/ItemHost.h"
#include "account/MePage.h"
#include "account/MyQrCodePage.h"
#include "account/RealNameAuthPage.h"
#include "account/SettingsItems.h"
#include "account/SettingsRules.h"
#include "core/AvatarLoader.h"
#include "core/KeyStore.h"
#include "core/RoadSteps.h"
#include "core/Session.h"
#include "core/StartAtLogin.h"
#include "mainwindow/ChatBackgroundStore.h"
#include "mainwindow/MainWindowSeams.h"

#include <QStackedWidget>
#include <QTimer>

#include <utility>

// The settings item in the content pane: the page of a tag from the window's own builders or the
// settings items' table (account/SettingsItems.cpp), put in place of the item shown before, and
// what the item pages ask of the window.

using settingsrules::Item;

void MainWindow::openSettingsItem(const QString &tag)
{
    m_leftStack->setCurrentWidget(mePage());
    if (tag == QLatin1String(settingsrules::kMemberCenterTag)) {
        showMemberCenter();
        return;
    }
    placeSettingsItem(buildSettingsItem(tag));
}

void MainWindow::placeSettingsItem(QWidget *page)
{
    // Rows inside an item page open other items: the old page goes once the click that asked
    // for the new one has been handled.
    if (m_settingsItemPage) {
        m_rightStack->removeWidget(m_settingsItemPage);
        m_settingsItemPage->hide();
        m_settingsItemPage->deleteLater();
    }
    m_rightStack->addWidget(page);
    m_settingsItemPage = page;
    m_rightStack->setCurrentWidget(page);
}

void MainWindow::reopenSettingsItem(const QString &tag)
{
    QTimer::singleShot(0, this, [this, tag] { openSettingsItem(tag); });
}

ItemHost MainWindow::itemHost()
{
    ItemHost host;
    host.window = this;
    host.open = [this](const QString &tag) { openSettingsItem(tag); };
    host.reopen = [this](const QString &tag) { reopenSettingsItem(tag); };
    host.userChanged = [this] {
        mePage()->setUser(m_services.session->user());
        m_leftStack->setCurrentWidget(m_mePage);
    };
    host.chooseGlobalBackground = [this] {
        showChatBackgroundDialog(QLatin1String(kGlobalChatBackgroundKey));
    };
    host.chooseFile = [this](const QString &caption, const QString &filter) {
        return mainseams::chooseFile(this, caption, filter);
    };
    host.chooseSaveFile = [this](const QString &caption, const QString &proposed,
                                 const QString &filter) {
        return mainseams::chooseSaveFile(this, caption, proposed, filter);
    };
    return host;
}

QWidget *MainWindow::buildSettingsItem(const QString &tag)
{
    using Builder = QWidget *(*)(const ItemHost &host, const SettingsItemServices &services);
    // The items whose pages the window's builders make; the table makes the others.
    static const std::pair<Item, Builder> kWindowBuilders[] = {
        {Item::GeneralSettings, buildGeneralSettingsPage},
        {Item::AccountId, buildAccountIdPage},
        {Item::Bindings, buildAccountBindingPage},
        {Item::Devices, buildDeviceManagementPage},
        {Item::RealName, buildRealNameAuthPage},
        {Item::MyQrCode, buildMyQrCodePage},
    };
    const SettingsItemServices services{m_services.account, m_services.session,
                                        AvatarLoader::instance(),
                                        &KeyStore::current(), &StartAtLogin::current()};
    const ItemHost host = itemHost();
    const Item item = settingsrules::itemFor(tag);
    for (const auto &[own, build] : kWindowBuilders) {
        if (own == item)
            return build(host, services);
    }
    return settingsitems::pageFor(tag, host, services);
}

QWidget *MainWindow::buildGeneralSettingsPage(const ItemHost &,
                                              const SettingsItemServices &services)
{
    roadsteps::passed(Q_FUNC_INFO);
    return new GeneralSettingsPage(*services.startAtLogin);
}

QWidget *MainWindow::buildAccountIdPage(const ItemHost &host, const SettingsItemServices &services)
{
    roadsteps::passed(Q_FUNC_INFO);
    return new AccountIdPage(services.account, services.session->user(), host);
}

QWidget *MainWindow::buildAccountBindingPage(const ItemHost &host,
                                             const SettingsItemServices &services)
{
    roadsteps::passed(Q_FUNC_INFO);
    return new AccountBindingPage(services.account, host);
}

QWidget *MainWindow::buildDeviceManagementPage(const ItemHost &host,
                                               const SettingsItemServices &services)
{
    roadsteps::passed(Q_FUNC_INFO);
    return new DeviceManagementPage(services.account, host);
}

QWidget *MainWindow::buildRealNameAuthPage(const ItemHost &host,
                                           const SettingsItemServices &services)
{
    roadsteps::passed(Q_FUNC_INFO);
    return new RealNameAuthPage(services.account, services.session->user(), host);
}

QWidget *MainWindow::buildMyQrCodePage(const ItemHost &host, const SettingsItemServices &services)
{
    roadsteps::passed(Q_FUNC_INFO);
    return new MyQrCodePage(services.session->user(), host);
}
