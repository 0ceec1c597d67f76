#pragma once

#include "app/NimService.h"
#include "devserver/FakeBackend.h"
#include "support/HangLimit.h"
#include "support/ScriptedNetworkManager.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

// The base address the scripted fixtures point their service at.
extern const QString kScriptedBase;

// A fresh service whose requests are answered by a ScriptedNetworkManager; with a token it counts
// as signed in.
struct ScriptedService
{
    explicit ScriptedService(const QString &token = QString(),
                             const QStringList &bases = {kScriptedBase});
    NimService service;
    ScriptedNetworkManager *manager = nullptr;
};

// A scripted service signed in with the token "tk-1".
struct SignedInScriptedService : ScriptedService
{
    SignedInScriptedService();
};

// A scripted answer carrying exactly `json` as its body, well-formed or not.
ScriptedResponse body(const QByteArray &json);

// A back-end account with the password "pw-<id>", the nickname "用户<id>" and the IM id
// "accid_<id>".
FakeAccount accountFor(int userId, const QString &username);

// A service talking to the stand-in back end, which holds `account` and listens on a free
// loopback port.
struct LiveService
{
    explicit LiveService(const FakeAccount &account);
    // Signs in with a password; true once loginSuccess came.
    bool signIn(const QString &username, const QString &password, int timeoutMs = kTryLimitMs);
    FakeBackend backend;
    NimService service;
    bool listening = false;
};

} // namespace testsupport
