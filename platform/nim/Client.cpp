/*
 * Sets up, signs in and tears down the acting client, whose state lives in the shared Engine and
 * not here. Init comes first: it fills the state that Login checks and whose server address picks
 * the route. With an address the sign-in goes over the engine's remote link; without one the
 * engine answers in-process with the plan beginCall returned. Both routes end in answerLogin,
 * which marks the client signed in and restores its sessions before the program's callback runs.
 */
#include "platform/nim/Client.h"

#include "platform/nim/MediaUpload.h"
#include "platform/nim/QtText.h"
#include "platform/nim/SessionFile.h"
#include "platform/nim/Signaling.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace nim {
namespace {

// This installation's id towards the IM server, kept in the data folder so the server knows
// what this device has already received.
std::string deviceId(const std::string &dataDir)
{
    // Id128 gives 32 hex digits without braces or dashes. With no data folder there is nowhere to
    // keep them, so another call gets another id.
    const QString fresh = QUuid::createUuid().toString(QUuid::Id128);
    if (dataDir.empty())
        return fresh.toStdString();
    QFile file(text(dataDir) + QStringLiteral("/nim_device"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray stored = file.readAll().trimmed();
        // A blank file counts as no id and is written anew; it is closed first, since an open
        // QFile refuses a second open.
        if (!stored.isEmpty())
            return stored.toStdString();
        file.close();
    }
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(fresh.toUtf8());
    return fresh.toStdString();
}

// serverList: the sessions the IM server sent with its answer; null in-process.
void answerLogin(const Client::LoginCallback &cb, const std::string &account, int code,
                 const Json::Value &serverList = Json::Value())
{
    // The state changes before the restore and the callback, so both run with the client signed
    // in; another code leaves the state as it was.
    if (code == kResSuccess) {
        Engine::instance().updateClientState([&](Engine::ClientState &s) {
            s.loggedIn = true;
            s.account = account;
        });
        sessionfile::restore(account, serverList);
    }
    if (cb) {
        LoginRes res;
        res.res_code = code;
        cb(res);
    }
}

} // namespace

bool Client::Init(const std::string &app_key, const std::string &app_data_dir,
                  const std::string &app_install_dir, const SDKConfig &config)
{
    Engine &engine = Engine::instance();
    const Answer plan =
        engine.beginCall("nim_client_init", {{"app_key", text(app_key)},
                                             {"app_data_dir", text(app_data_dir)},
                                             {"app_install_dir", text(app_install_dir)},
                                             {"sdk_log_level", config.sdk_log_level},
                                             {"server_address", text(config.server_address)}});
    if (app_key.empty() || plan.code != kResSuccess)
        return false;
    if (!app_data_dir.empty())
        QDir().mkpath(text(app_data_dir));
    // The change runs under the engine's lock, so nothing in it may call the engine again. The
    // folder is made before it because deviceId opens a file there and creates no folder.
    engine.updateClientState([&](Engine::ClientState &s) {
        s.initialized = true;
        s.appKey = app_key;
        s.dataDir = app_data_dir;
        s.server = config.server_address;
        s.device = config.server_address.empty() ? std::string() : deviceId(app_data_dir);
    });
    return true;
}

std::string Client::FileStorePrefix()
{
    const std::string server = Engine::instance().clientState().server;
    if (server.empty())
        return std::string();
    return MediaUpload::storeUrl(server).toString().toStdString() + "/";
}

void Client::Cleanup(const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    engine.beginCall("nim_client_cleanup");
    // flushActing runs while the account and the data folder are still in the state, which the
    // last step wipes.
    sessionfile::flushActing();
    engine.dropRemote();
    engine.dropCallbacks();
    engine.updateClientState([](Engine::ClientState &s) { s = Engine::ClientState(); });
}

bool Client::Login(const std::string &app_key, const std::string &account,
                   const std::string &password, const LoginCallback &cb,
                   const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    // The password is the back-end token: only whether one was given is recorded.
    Answer plan = engine.beginCall("nim_client_login", {{"app_key", text(app_key)},
                                                        {"account", text(account)},
                                                        {"has_password", !password.empty()}});
    const Engine::ClientState state = engine.clientState();
    // These checks overrule a scripted code, and a missing Init wins over an empty account. A plan
    // that is no success is answered below without asking the server.
    if (!state.initialized)
        plan.code = kResNotInitialized;
    else if (account.empty() || password.empty())
        plan.code = kResParameterError;
    if (!state.server.empty() && plan.code == kResSuccess) {
        // The server checks the token and sends the invitations kept for the account itself.
        engine.remoteLogin(account, password, [cb, account](int code, const Json::Value &data) {
            // A refusal may bring no object, and jsoncpp allows a lookup by key just on an object
            // or null.
            answerLogin(cb, account, code, data.isObject() ? data["sessions"] : Json::Value());
        });
        return true;
    }
    // The callback runs before the kept invitations are delivered, so the program knows of its
    // sign-in first.
    engine.answer(plan, [cb, account](int code) {
        answerLogin(cb, account, code);
        if (code == kResSuccess)
            Signaling::DeliverOfflineInvitations();
    });
    return true;
}

void Client::Logout(LogoutType type, const LogoutCallback &cb, const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    const Answer plan = engine.beginCall("nim_client_logout", {{"type", int(type)}});
    if (engine.isRemote())
        engine.remoteLogout();
    // Server, data folder and initialisation stay, so Login may follow without another Init.
    engine.updateClientState([](Engine::ClientState &s) {
        s.loggedIn = false;
        s.account.clear();
    });
    engine.answer(plan, [cb](int code) {
        if (cb)
            cb(code);
    });
}

void Client::RegReloginCb(const LoginCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kReloginKey, cb);
}

void Client::RegKickoutCb(const KickoutCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kKickoutKey, cb);
}

void Client::RegDisconnectCb(const DisconnectCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kDisconnectKey, cb);
}

void Client::RegMultispotLoginCb(const MultiSpotLoginCallback &cb,
                                 const std::string &json_extension)
{
    Engine::instance().setCallback(kMultispotKey, cb);
}

void Client::RegPushKeeper(const PushKeeper &keeper, const std::string &json_extension)
{
    Engine::instance().setCallback(kPushKeeperKey, keeper);
}

} // namespace nim
