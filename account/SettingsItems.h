#pragma once

#include "account/ItemHost.h"
#include "account/SettingsRules.h"

#include <QString>

#include <cstddef>

class AccountApi;
class AvatarLoader;
class KeyStore;
class Session;
class StartAtLogin;
class QWidget;

// What the settings item pages are built with besides the window's side.
struct SettingsItemServices
{
    AccountApi *account = nullptr;
    // The user record the pages show.
    Session *session = nullptr;
    AvatarLoader *avatars = nullptr;
    KeyStore *keys = nullptr;
    StartAtLogin *startAtLogin = nullptr;
};

// The builders of the settings items' pages that need nothing of the window but what ItemHost
// gives, and the road from a tag to its page. The table of every item, whose builder column holds
// these and the window's own builders alike, is the window's (MainWindow::buildSettingsItem).
namespace settingsitems {

using Builder = QWidget *(*)(const ItemHost &host, const SettingsItemServices &services);

// A row of the items' table: the item and the builder of its page.
struct Row
{
    settingsrules::Item item;
    Builder build;
};

QWidget *messageNoticePage(const ItemHost &host, const SettingsItemServices &services);
QWidget *feedbackPage(const ItemHost &host, const SettingsItemServices &services);
QWidget *aboutPage(const ItemHost &host, const SettingsItemServices &services);
QWidget *deleteAccountPage(const ItemHost &host, const SettingsItemServices &services);
QWidget *teenModePage(const ItemHost &host, const SettingsItemServices &services);
QWidget *customerServicePage(const ItemHost &host, const SettingsItemServices &services);
QWidget *chatBackgroundPage(const ItemHost &host, const SettingsItemServices &services);
QWidget *automationPage(const ItemHost &host, const SettingsItemServices &services);
QWidget *profilePage(const ItemHost &host, const SettingsItemServices &services);
QWidget *keywordsPage(const ItemHost &host, const SettingsItemServices &services);
QWidget *passwordPage(const ItemHost &host, const SettingsItemServices &services);

// The page of an item by its row among `rows`; null for an item without one.
QWidget *pageOf(settingsrules::Item item, const Row *rows, std::size_t count, const ItemHost &host,
                const SettingsItemServices &services);
// The page of a tag: its item's own page, else the pending page with the tag as title.
QWidget *pageFor(const QString &tag, const Row *rows, std::size_t count, const ItemHost &host,
                 const SettingsItemServices &services);

} // namespace settingsitems
