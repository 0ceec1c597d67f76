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
