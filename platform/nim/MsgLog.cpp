#include "platform/nim/MsgLog.h"

#include <QString>

namespace nim {

bool MsgLog::DeleteAsync(const std::string &session_id, int to_type, const std::string &msg_id,
                         const DeleteCallback &cb, const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_msglog_delete_async",
                                   {{"session_id", QString::fromStdString(session_id)},
                                    {"to_type", to_type},
                                    {"msg_id", QString::fromStdString(msg_id)}});
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    else if (msg_id.empty())
        plan.code = kResParameterError;
    engine.answer(plan, [cb, msg_id](int code) {
        if (code == kResSuccess) {
            Engine::instance().updateLogState([&](Engine::LogState &s) {
                auto &log = s.messages;
                for (auto it = log.begin(); it != log.end();)
                    it = it->client_msg_id == msg_id ? log.erase(it) : it + 1;
            });
        }
        if (cb)
            cb(code, msg_id);
    });
    return true;
}

} // namespace nim
