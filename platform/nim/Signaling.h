#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace nim {

// Signalling channels for calls.
//
//   nim_signaling_reg_online_notify_cb    Signaling::RegOnlineNotifyCb
//   nim_signaling_reg_offline_notify_cb   Signaling::RegOfflineNotifyCb
class Signaling
{
public:
    using SignalingNotifyInfoPtr = std::shared_ptr<SignalingNotifyInfo>;
    using OnlineNotifyCallback = std::function<void(const SignalingNotifyInfoPtr &)>;
    using OfflineNotifyCallback = std::function<void(const std::list<SignalingNotifyInfoPtr> &)>;

    static constexpr CallbackKey<OnlineNotifyCallback> kOnlineNotifyKey{
        "nim_signaling_reg_online_notify_cb"};
    static constexpr CallbackKey<OfflineNotifyCallback> kOfflineNotifyKey{
        "nim_signaling_reg_offline_notify_cb"};

    static void RegOnlineNotifyCb(const OnlineNotifyCallback &cb);
    static void RegOfflineNotifyCb(const OfflineNotifyCallback &cb);
};

} // namespace nim
