#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <string>

namespace nim {

// Recent sessions of the signed-in account.
//
//   nim_session_reg_change_cb                     Session::RegChangeCb
//   nim_session_query_all_recent_session_async    Session::QueryAllRecentSessionAsync
//   nim_session_set_top                           Session::SetTop
//   nim_session_set_unread_count_zero_async       Session::SetUnreadCountZeroAsync
//   nim_session_delete_recent_session_async       Session::DeleteRecentSessionAsync
//   nim_session_set_mute                          Session::SetMute
//
// Answers come on the engine thread. A session is named by its id and its type (kSessionTypeP2P
// or kSessionTypeTeam): a type that does not match leaves the session alone. Each account's
// sessions are kept on disk (see sessionfile); with an IM server, a change is also sent to the
// server, which keeps the list the next login starts from.
class Session
{
public:
    using ChangeCallback =
        std::function<void(int res_code, const SessionData &data, int total_unread_count)>;
    using QueryCallback = std::function<void(int res_code, const SessionDataList &sessions)>;

    static constexpr CallbackKey<ChangeCallback> kChangeKey{"nim_session_reg_change_cb"};

    static void RegChangeCb(const ChangeCallback &cb, const std::string &json_extension = "");

    // Every recent session, most recent first.
    static void QueryAllRecentSessionAsync(const QueryCallback &cb,
                                           const std::string &json_extension = "");
    static bool SetTop(int to_type, const std::string &id, bool top, const ChangeCallback &cb,
                       const std::string &json_extension = "");
    static bool SetUnreadCountZeroAsync(int to_type, const std::string &id,
                                        const ChangeCallback &cb,
                                        const std::string &json_extension = "");
    static bool DeleteRecentSessionAsync(int to_type, const std::string &id,
                                         const ChangeCallback &cb,
                                         const std::string &json_extension = "");
    static bool SetMute(int to_type, const std::string &id, bool mute, const ChangeCallback &cb,
                        const std::string &json_extension = "");
};

} // namespace nim
