#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <string>

namespace nim {

// Engine set-up, login and the connection notices.
//
//   nim_client_init                           Client::Init
//   nim_client_cleanup                        Client::Cleanup
//   nim_client_login                          Client::Login
//   nim_client_logout                         Client::Logout
//   nim_client_reg_auto_relogin_cb            Client::RegReloginCb
//   nim_client_reg_kickout_cb                 Client::RegKickoutCb
//   nim_client_reg_disconnect_cb              Client::RegDisconnectCb
//   nim_client_reg_multispot_login_notify_cb  Client::RegMultispotLoginCb
//   (ours)                                    Client::RegPushKeeper
class Client
{
public:
    using LoginCallback = std::function<void(const LoginRes &)>;
    using LogoutCallback = std::function<void(int res_code)>;
    using KickoutCallback = std::function<void(const KickoutRes &)>;
    using DisconnectCallback = std::function<void()>;
    using MultiSpotLoginCallback = std::function<void(const MultiSpotLoginRes &)>;
    // Called on the engine thread after the notices of one server push were handed on; the
    // program calls `kept` (on any thread) once what those notices changed is on its disk.
    using PushKeeper = std::function<void(std::function<void()> kept)>;

    static constexpr CallbackKey<LoginCallback> kReloginKey{"nim_client_reg_auto_relogin_cb"};
    static constexpr CallbackKey<KickoutCallback> kKickoutKey{"nim_client_reg_kickout_cb"};
    static constexpr CallbackKey<DisconnectCallback> kDisconnectKey{"nim_client_reg_disconnect_cb"};
    static constexpr CallbackKey<MultiSpotLoginCallback> kMultispotKey{
        "nim_client_reg_multispot_login_notify_cb"};
    static constexpr CallbackKey<PushKeeper> kPushKeeperKey{"nim_client_reg_push_keeper"};

    // Synchronous. False for an empty application key or a refused initialisation.
    static bool Init(const std::string &app_key, const std::string &app_data_dir,
                     const std::string &app_install_dir, const SDKConfig &config);
    // Synchronous: logs out, forgets every registration and leaves the engine uninitialised.
    static void Cleanup(const std::string &json_extension = "");

    // The answer comes on the engine thread.
    static bool Login(const std::string &app_key, const std::string &account,
                      const std::string &password, const LoginCallback &cb,
                      const std::string &json_extension = "");
    static void Logout(LogoutType type, const LogoutCallback &cb,
                       const std::string &json_extension = "");

    // The address below which the IM server keeps the files of pictures, voice clips and files
    // ("http://host:port/im/files/"); it serves them to the signed-in accounts they were sent
    // to, whose downloads carry the back-end token as bearer. Empty in-process.
    static std::string FileStorePrefix();

    // A later registration replaces an earlier one.
    static void RegReloginCb(const LoginCallback &cb, const std::string &json_extension = "");
    static void RegKickoutCb(const KickoutCallback &cb, const std::string &json_extension = "");
    static void RegDisconnectCb(const DisconnectCallback &cb,
                                const std::string &json_extension = "");
    static void RegMultispotLoginCb(const MultiSpotLoginCallback &cb,
                                    const std::string &json_extension = "");
    // The IM server keeps a push until it is acknowledged and sends it again at the next sign-in.
    // Without a keeper a push is acknowledged as soon as it is handed on; with one, only once the
    // keeper said it was kept, and then in the order the pushes came, so a crash before the
    // program's own store wrote a message loses nothing the server still holds.
    static void RegPushKeeper(const PushKeeper &keeper, const std::string &json_extension = "");
};

} // namespace nim
