#include "mainwindow/MainWindow.h"

#include "account/AboutPage.h"
#include "account/AccountBindingPage.h"
#include "account/AccountIdPage.h"
#include "account/AutomationPage.h"
#include "account/ChatBackgroundEntryPage.h"
#include "account/CustomerServicePage.h"
#include "account/DeleteAccountPage.h"
#include "account/DeviceManagementPage.h"
#include "account/FeedbackPage.h"
#include "account/GeneralSettingsPage.h"
#include "account/ItemHost.h"
#include "account/KeywordPage.h"
#include "account/MessageNoticePage.h"
#include "account/MyQrCodePage.h"
#include "account/PasswordPage.h"
#include "account/PendingItemPage.h"
#include "account/ProfilePage.h"
#include "account/RealNameAuthPage.h"
#include "account/SettingsItems.h"
#include "account/SettingsRules.h"
#include "account/TeenModePage.h"
#include "core/AccountApi.h"
#include "core/AvatarLoader.h"
#include "core/KeyStore.h"
#include "core/Session.h"
#include "core/StartAtLogin.h"
#include "core/ToastManager.h"

// The settings items' table: the page each item tag opens, and the builders of those pages.

namespace {

using settingsrules::Item;
using Builder = QWidget *(*)(const ItemHost &host, const SettingsItemServices &services);

void toastResult(const ItemHost &host, bool success, const QString &msg)
{
    ToastManager::instance()->showToast(msg, success ? ToastManager::Success : ToastManager::Info,
                                        host.window);
}

// A success rebuilds the item that asked, once the answer's handler has returned.
void answerOperation(const ItemHost &host, bool success, const QString &msg, const QString &tag)
{
    toastResult(host, success, msg);
    if (success && host.reopen)
        host.reopen(tag);
}

QWidget *chatBackground(const ItemHost &host, const SettingsItemServices &)
{
    auto *page = new ChatBackgroundEntryPage;
    const auto choose = host.chooseGlobalBackground;
    QObject::connect(page, &ChatBackgroundEntryPage::globalBackgroundRequested, host.window,
                     [choose] {
                         if (choose)
                             choose();
                     });
    return page;
}

// An item page that needs nothing of the window or the services.
template<typename Page>
QWidget *plain(const ItemHost &, const SettingsItemServices &)
{
    return new Page;
}

QWidget *automation(const ItemHost &, const SettingsItemServices &services)
{
    return new AutomationPage(*services.keys);
}

QWidget *profile(const ItemHost &host, const SettingsItemServices &services)
{
    return new ProfilePage(services.account, services.avatars, services.session->user(), host);
}

QWidget *keywords(const ItemHost &, const SettingsItemServices &services)
{
    return new KeywordPage(services.account);
}

QWidget *password(const ItemHost &host, const SettingsItemServices &services)
{
    return new PasswordPage(services.account, host.window);
}

struct Row
{
    Item item;
    Builder build;
};

} // namespace

QWidget *MainWindow::buildSettingsItem(const QString &tag)
{
    // Every item with a page of its own; the others show the pending page.
    static const Row kItems[] = {
        {Item::MessageNotice, plain<MessageNoticePage>},
        {Item::Feedback, plain<FeedbackPage>},
        {Item::About, plain<AboutPage>},
        {Item::DeleteAccount, plain<DeleteAccountPage>},
        {Item::TeenMode, plain<TeenModePage>},
        {Item::CustomerService, plain<CustomerServicePage>},
        {Item::ChatBackground, chatBackground},
        {Item::GeneralSettings, buildGeneralSettingsPage},
        {Item::Automation, automation},
        {Item::AccountId, buildAccountIdPage},
        {Item::Bindings, buildAccountBindingPage},
        {Item::Devices, buildDeviceManagementPage},
        {Item::Profile, profile},
        {Item::Keywords, keywords},
        {Item::Password, password},
        {Item::RealName, buildRealNameAuthPage},
        {Item::MyQrCode, buildMyQrCodePage},
    };
    NimService *nim = service();
    const SettingsItemServices services{nim->account(), nim->session(), AvatarLoader::instance(),
                                        &KeyStore::current(), &StartAtLogin::current()};
    const Item item = settingsrules::itemFor(tag);
    for (const Row &row : kItems) {
        if (row.item == item)
            return row.build(itemHost(), services);
    }
    return new PendingItemPage(tag);
}

QWidget *MainWindow::buildGeneralSettingsPage(const ItemHost &,
                                              const SettingsItemServices &services)
{
    return new GeneralSettingsPage(*services.startAtLogin);
}

QWidget *MainWindow::buildAccountIdPage(const ItemHost &host, const SettingsItemServices &services)
{
    return new AccountIdPage(services.account, services.session->user(), host);
}

// Binding results are answered for the page that asked: toasted on the window, a success
// opening the item again.
QWidget *MainWindow::buildAccountBindingPage(const ItemHost &host,
                                             const SettingsItemServices &services)
{
    auto *page = new AccountBindingPage(services.account);
    QObject::connect(services.account, &AccountApi::bindResult, page,
                     [host](bool success, const QString &msg) {
                         answerOperation(host, success, msg, QStringLiteral("bind_manage"));
                     });
    QObject::connect(services.account, &AccountApi::bindCodeSent, page,
                     [host](bool success, const QString &msg) { toastResult(host, success, msg); });
    return page;
}

QWidget *MainWindow::buildDeviceManagementPage(const ItemHost &host,
                                               const SettingsItemServices &services)
{
    auto *page = new DeviceManagementPage(services.account);
    QObject::connect(services.account, &AccountApi::deviceOperationResult, page,
                     [host](bool success, const QString &msg) {
                         answerOperation(host, success, msg, QStringLiteral("device_manage"));
                     });
    return page;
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
