#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <string>

namespace nim {

// The local message log of the signed-in account.
//
//   nim_msglog_delete_async   MsgLog::DeleteAsync
class MsgLog
{
public:
    using DeleteCallback = std::function<void(int res_code, const std::string &msg_id)>;

    // Removes the message from the log; the answer comes on the engine thread.
    static bool DeleteAsync(const std::string &session_id, int to_type, const std::string &msg_id,
                            const DeleteCallback &cb, const std::string &json_extension = "");
};

} // namespace nim
