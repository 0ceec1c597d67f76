#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <string>

namespace nim {

// Recent sessions.
//
//   nim_session_reg_change_cb   Session::RegChangeCb
class Session
{
public:
    using ChangeCallback =
        std::function<void(int res_code, const SessionData &data, int total_unread_count)>;

    static constexpr CallbackKey<ChangeCallback> kChangeKey{"nim_session_reg_change_cb"};

    static void RegChangeCb(const ChangeCallback &cb, const std::string &json_extension = "");
};

} // namespace nim
