#include "account/SettingsItems.h"

#include "account/AboutPage.h"
#include "account/AutomationPage.h"
#include "account/ChatBackgroundEntryPage.h"
#include "account/CustomerServicePage.h"
#include "account/DeleteAccountPage.h"
#include "account/FeedbackPage.h"
#include "account/KeywordPage.h"
#include "account/MessageNoticePage.h"
#include "account/PasswordPage.h"
#include "account/PendingItemPage.h"
#include "account/ProfilePage.h"
#include "account/TeenModePage.h"
#include "core/Session.h"

namespace {

using settingsrules::Item;
using Builder = QWidget *(*)(const ItemHost &host, const SettingsItemServices &services);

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

// Every item with a page of its own, but those the window builds (MainWindow::buildSettingsItem).
const Row kItems[] = {
    {Item::MessageNotice, plain<MessageNoticePage>},
    {Item::Feedback, plain<FeedbackPage>},
    {Item::About, plain<AboutPage>},
    {Item::DeleteAccount, plain<DeleteAccountPage>},
    {Item::TeenMode, plain<TeenModePage>},
    {Item::CustomerService, plain<CustomerServicePage>},
    {Item::ChatBackground, chatBackground},
    {Item::Automation, automation},
    {Item::Profile, profile},
    {Item::Keywords, keywords},
    {Item::Password, password},
};

} // namespace

namespace settingsitems {

QWidget *pageOf(Item item, const ItemHost &host, const SettingsItemServices &services)
{
    for (const Row &row : kItems) {
        if (row.item == item)
            return row.build(host, services);
    }
    return nullptr;
}

QWidget *pageFor(const QString &tag, const ItemHost &host, const SettingsItemServices &services)
{
    if (QWidget *page = pageOf(settingsrules::itemFor(tag), host, services))
        return page;
    return new PendingItemPage(tag);
}

} // namespace settingsitems
