#pragma once

#include "account/ItemHost.h"
#include "account/SettingsRules.h"

#include <QString>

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

// The settings items' table: the page each item opens, but the items whose builders are the
// window's (MainWindow::buildSettingsItem).
namespace settingsitems {

// The page of an item of the table; null for the others.
QWidget *pageOf(settingsrules::Item item, const ItemHost &host,
                const SettingsItemServices &services);
// The page of a tag: its item's own page, else the pending page with the tag as title.
QWidget *pageFor(const QString &tag, const ItemHost &host, const SettingsItemServices &services);

} // namespace settingsitems
