/*
 * Turns a settings tag into a new page widget. The tag is mapped to an item, the item is looked up
 * in a table of rows passed in by the caller, and the matching row's builder makes the page. All
 * builders share one signature, so those that need no host or services still take both and ignore
 * them.
 */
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

using settingsrules::Item;

namespace {

// An item page that needs nothing of the window or the services.
template<typename Page>
QWidget *plain()
{
    // Created without a parent, so the caller has to take ownership.
    return new Page;
}

} // namespace

namespace settingsitems {

QWidget *messageNoticePage(const ItemHost &, const SettingsItemServices &)
{
    return plain<MessageNoticePage>();
}

QWidget *feedbackPage(const ItemHost &, const SettingsItemServices &)
{
    return plain<FeedbackPage>();
}

QWidget *aboutPage(const ItemHost &, const SettingsItemServices &)
{
    return plain<AboutPage>();
}

QWidget *deleteAccountPage(const ItemHost &, const SettingsItemServices &)
{
    return plain<DeleteAccountPage>();
}

QWidget *teenModePage(const ItemHost &, const SettingsItemServices &)
{
    return plain<TeenModePage>();
}

QWidget *customerServicePage(const ItemHost &, const SettingsItemServices &)
{
    return plain<CustomerServicePage>();
}

QWidget *chatBackgroundPage(const ItemHost &host, const SettingsItemServices &)
{
    auto *page = new ChatBackgroundEntryPage;
    // Copied out of `host`, a reference, because the signal can fire long after this call has
    // returned. The window as context drops the connection when the window is destroyed.
    const auto choose = host.chooseGlobalBackground;
    QObject::connect(page, &ChatBackgroundEntryPage::globalBackgroundRequested, host.window,
                     [choose] {
                         // An unset callback makes the request do nothing.
                         if (choose)
                             choose();
                     });
    return page;
}

QWidget *automationPage(const ItemHost &, const SettingsItemServices &services)
{
    // The key store is dereferenced here, so it must be set before this page is built.
    return new AutomationPage(*services.keys);
}

QWidget *profilePage(const ItemHost &host, const SettingsItemServices &services)
{
    // The session must be set too: its user is read while the page is being built.
    return new ProfilePage(services.account, services.avatars, services.session->user(), host);
}

QWidget *keywordsPage(const ItemHost &, const SettingsItemServices &services)
{
    return new KeywordPage(services.account);
}

QWidget *passwordPage(const ItemHost &host, const SettingsItemServices &services)
{
    return new PasswordPage(services.account, host.window);
}

QWidget *pageOf(Item item, const Row *rows, std::size_t count, const ItemHost &host,
                const SettingsItemServices &services)
{
    // The first matching row wins, so a duplicate further down is never reached. With a count of 0
    // the loop reads no row and the result is null.
    for (const Row *row = rows; row != rows + count; ++row) {
        if (row->item == item)
            return row->build(host, services);
    }
    return nullptr;
}

QWidget *pageFor(const QString &tag, const Row *rows, std::size_t count, const ItemHost &host,
                 const SettingsItemServices &services)
{
    // Two cases end in the pending page: a tag that maps to an item with no row, and an unknown
    // tag, as long as the table has no row for Item::Pending.
    if (QWidget *page = pageOf(settingsrules::itemFor(tag), rows, count, host, services))
        return page;
    return new PendingItemPage(tag);
}

} // namespace settingsitems
