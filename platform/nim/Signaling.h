#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace nim {

// Signalling channels for calls. The engine keeps the channels: a call makes one (its id is in
// the call's result record) and invites the peer; invitations carry an RTC token. Notices go to
// the online registration of the account they are for, when it is signed in here; invitations
// for an account that is not arrive as the offline list after its next login.
//
//   nim_signaling_call                    Signaling::Call
//   nim_signaling_accept                  Signaling::Accept
//   nim_signaling_reject                  Signaling::Reject
//   nim_signaling_leave                   Signaling::Leave
//   nim_signaling_reg_online_notify_cb    Signaling::RegOnlineNotifyCb
//   nim_signaling_reg_offline_notify_cb   Signaling::RegOfflineNotifyCb
class Signaling
{
public:
    using SignalingNotifyInfoPtr = std::shared_ptr<SignalingNotifyInfo>;
    using OnlineNotifyCallback = std::function<void(const SignalingNotifyInfoPtr &)>;
    using OfflineNotifyCallback = std::function<void(const std::list<SignalingNotifyInfoPtr> &)>;
    // The result record is null when the call failed or the answer came without it.
    using CallCallback =
        std::function<void(int res_code, const std::shared_ptr<SignalingCallResult> &)>;
    using OptCallback = std::function<void(int res_code)>;

    static constexpr CallbackKey<OnlineNotifyCallback> kOnlineNotifyKey{
        "nim_signaling_reg_online_notify_cb"};
    static constexpr CallbackKey<OfflineNotifyCallback> kOfflineNotifyKey{
        "nim_signaling_reg_offline_notify_cb"};

    static void RegOnlineNotifyCb(const OnlineNotifyCallback &cb);
    static void RegOfflineNotifyCb(const OfflineNotifyCallback &cb);

    // Answers come on the engine thread. The channel is made and the invitation sent when the
    // answer is one of kResSignalingCallSent (200 unless a test scripts another code).
    static void Call(const SignalingCallParam &param, const CallCallback &cb);
    // Accept and reject answer the invitation of request_id from account_id in the channel: the
    // inviter gets event 6 or 5; an accept with auto_join also joins the channel (event 2 to
    // its members).
    static void Accept(const SignalingAcceptParam &param, const OptCallback &cb);
    static void Reject(const SignalingRejectParam &param, const OptCallback &cb);
    // The other members get event 7; an inviter leaving before the answer cancels its
    // invitation (event 4 to the invitee).
    static void Leave(const SignalingLeaveParam &param, const OptCallback &cb);

    // Engine side: hands the invitations kept for the acting client's account to its offline
    // registration. Client::Login calls it after a successful login.
    static void DeliverOfflineInvitations();
};

} // namespace nim
