#pragma once

#include "account/ItemHost.h"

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

namespace settingsitems {

// The item page of a tag, from one table of builders; a tag without a page of its own shows the
// pending page titled with the tag. Device and binding results are answered for the page that
// asked: toasted on the window, a success opening the item again.
QWidget *build(const QString &tag, const ItemHost &host, const SettingsItemServices &services);

} // namespace settingsitems
