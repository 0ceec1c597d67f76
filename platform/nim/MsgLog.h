#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace nim {

// The answer of a message-log query: its messages.
struct QueryMsglogResult
{
    std::list<IMMessage> msglogs_;
};

// Parameters of the local keyword search. Members left alone keep these defaults: every session,
// any time, any type.
struct QueryMsgByKeywordParam
{
    std::string search_content_; // the keyword
    std::string id_;             // one session only when set
    int to_type_ = kSessionTypeP2P;
    int limit_count_ = 100;
    int64_t from_time_ = 0; // 0: no lower bound
    int64_t end_time_ = 0;  // 0: no upper bound
};

// The local message log of the signed-in account.
//
//   nim_msglog_query_msg_async         MsgLog::QueryMsgAsync
//   nim_msglog_query_msg_online_async  MsgLog::QueryMsgOnlineAsync
//   nim_msglog_query_msg_local_async   MsgLog::QueryMsgByKeywordAsync
//   nim_msglog_delete_async            MsgLog::DeleteAsync
class MsgLog
{
public:
    using DeleteCallback = std::function<void(int res_code, const std::string &msg_id)>;
    using QueryMsgCallback = std::function<void(int res_code, const std::string &id, int to_type,
                                                const QueryMsglogResult &result)>;

    // The session's messages older than anchor_msg_time (ms), newest first, at most limit_count.
    // An empty id or a limit of 0 or less is refused: false, nothing asked, no answer.
    static bool QueryMsgAsync(const std::string &account_id, int to_type, int limit_count,
                              int64_t anchor_msg_time, const QueryMsgCallback &cb,
                              const std::string &json_extension = "");
    // The server's history of the session (messages the local log may lack), at most
    // limit_count. A time of 0 sets no bound; otherwise from_time <= time < end_time. end_msg_id,
    // when not 0, is the server id of a message left out. Newest first, or with reverse the
    // oldest first. need_save_to_local adds the answered messages the log lacks to the log. An
    // empty id or a limit of 0 or less is refused: false, nothing asked, no answer.
    static bool QueryMsgOnlineAsync(const std::string &id, int to_type, int limit_count,
                                    int64_t from_time, int64_t end_time, int64_t end_msg_id,
                                    bool reverse, bool need_save_to_local,
                                    const QueryMsgCallback &cb,
                                    const std::string &json_extension = "");
    // Messages of the log whose body contains the keyword (case-insensitive), newest first. The
    // answer runs on the engine thread in every case, so a caller may block waiting for it. Its
    // id is the parameter's id, or else the session of the newest hit.
    static bool QueryMsgByKeywordAsync(const QueryMsgByKeywordParam &param,
                                       const QueryMsgCallback &cb,
                                       const std::string &json_extension = "");
    // Removes the message from the log; the answer comes on the engine thread.
    static bool DeleteAsync(const std::string &session_id, int to_type, const std::string &msg_id,
                            const DeleteCallback &cb, const std::string &json_extension = "");
};

} // namespace nim

namespace nim::testing {

// Appends messages to the engine's message log as they are, without notices or session changes.
void putLoggedMessages(const std::vector<IMMessage> &messages);
// Adds messages to the in-process server's history only, as if another device had them.
void putServerMessages(const std::vector<IMMessage> &messages);

} // namespace nim::testing
