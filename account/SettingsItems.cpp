#include "account/SettingsItems.h"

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
#include "account/KeywordPage.h"
#include "account/MessageNoticePage.h"
#include "account/MyQrCodePage.h"
#include "account/PasswordPage.h"
#include "account/PendingItemPage.h"
#include "account/ProfilePage.h"
#include "account/RealNameAuthPage.h"
#include "account/SettingsRules.h"
#include "account/TeenModePage.h"
#include "core/AccountApi.h"
#include "core/Session.h"
#include "core/ToastManager.h"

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

QWidget *bindings(const ItemHost &host, const SettingsItemServices &services)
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

QWidget *devices(const ItemHost &host, const SettingsItemServices &services)
{
    auto *page = new DeviceManagementPage(services.account);
    QObject::connect(services.account, &AccountApi::deviceOperationResult, page,
                     [host](bool success, const QString &msg) {
                         answerOperation(host, success, msg, QStringLiteral("device_manage"));
                     });
    return page;
}

// An item page that needs nothing of the window or the services.
template<typename Page>
QWidget *plain(const ItemHost &, const SettingsItemServices &)
{
    return new Page;
}

QWidget *generalSettings(const ItemHost &, const SettingsItemServices &services)
{
    return new GeneralSettingsPage(*services.startAtLogin);
}

QWidget *automation(const ItemHost &, const SettingsItemServices &services)
{
    return new AutomationPage(*services.keys);
}

QWidget *accountId(const ItemHost &host, const SettingsItemServices &services)
{
    return new AccountIdPage(services.account, services.session->user(), host);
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

QWidget *realName(const ItemHost &host, const SettingsItemServices &services)
{
    return new RealNameAuthPage(services.account, services.session->user(), host);
}

QWidget *myQrCode(const ItemHost &host, const SettingsItemServices &services)
{
    return new MyQrCodePage(services.session->user(), host);
}

struct Row
{
    Item item;
    Builder build;
};

// Every item with a page of its own; the others show the pending page.
const Row kItems[] = {
    {Item::MessageNotice, plain<MessageNoticePage>},
    {Item::Feedback, plain<FeedbackPage>},
    {Item::About, plain<AboutPage>},
    {Item::DeleteAccount, plain<DeleteAccountPage>},
    {Item::TeenMode, plain<TeenModePage>},
    {Item::CustomerService, plain<CustomerServicePage>},
    {Item::ChatBackground, chatBackground},
    {Item::GeneralSettings, generalSettings},
    {Item::Automation, automation},
    {Item::AccountId, accountId},
    {Item::Bindings, bindings},
    {Item::Devices, devices},
    {Item::Profile, profile},
    {Item::Keywords, keywords},
    {Item::Password, password},
    {Item::RealName, realName},
    {Item::MyQrCode, myQrCode},
};

} // namespace

namespace settingsitems {

QWidget *build(const QString &tag, const ItemHost &host, const SettingsItemServices &services)
{
    const Item item = settingsrules::itemFor(tag);
    for (const Row &row : kItems) {
        if (row.item == item)
            return row.build(host, services);
    }
    return new PendingItemPage(tag);
}

} // namespace settingsitems
