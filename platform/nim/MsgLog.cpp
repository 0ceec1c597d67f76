#include "platform/nim/MsgLog.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace nim {

namespace {

// The session a logged message belongs to, seen from the account.
std::string sessionOf(const IMMessage &m, const std::string &account)
{
    if (m.to_type == kSessionTypeTeam || m.from_id == account)
        return m.to_accid;
    return m.from_id;
}

bool inSession(const IMMessage &m, const std::string &account, const std::string &id, int to_type)
{
    return m.to_type == to_type && sessionOf(m, account) == id;
}

// The log's messages that pass the filter, newest first, at most limit.
std::list<IMMessage> newestMatching(const std::function<bool(const IMMessage &)> &keep, int limit)
{
    std::vector<IMMessage> log = Engine::instance().logState().messages;
    std::stable_sort(log.begin(), log.end(),
                     [](const IMMessage &a, const IMMessage &b) { return a.time > b.time; });
    std::list<IMMessage> out;
    for (const IMMessage &m : log) {
        if (int(out.size()) >= limit)
            break;
        if (keep(m))
            out.push_back(m);
    }
    return out;
}

} // namespace

bool MsgLog::QueryMsgAsync(const std::string &account_id, int to_type, int limit_count,
                           int64_t anchor_msg_time, const QueryMsgCallback &cb,
                           const std::string &json_extension)
{
    if (account_id.empty() || limit_count <= 0)
        return false;
    Engine &engine = Engine::instance();
    Answer plan =
        engine.beginCall("nim_msglog_query_msg_async", {{"id", QString::fromStdString(account_id)},
                                                        {"to_type", to_type},
                                                        {"limit", limit_count},
                                                        {"anchor", qint64(anchor_msg_time)}});
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    engine.answer(plan, [=](int code) {
        QueryMsglogResult result;
        if (code == kResSuccess) {
            const std::string account = Engine::instance().clientState().account;
            result.msglogs_ = newestMatching(
                [&](const IMMessage &m) {
                    return m.time < anchor_msg_time && inSession(m, account, account_id, to_type);
                },
                limit_count);
        }
        if (cb)
            cb(code, account_id, to_type, result);
    });
    return true;
}

bool MsgLog::QueryMsgByKeywordAsync(const QueryMsgByKeywordParam &param, const QueryMsgCallback &cb,
                                    const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    Answer plan =
        engine.beginCall("nim_msglog_query_msg_local_async",
                         {{"search_content", QString::fromStdString(param.search_content_)},
                          {"id", QString::fromStdString(param.id_)},
                          {"limit", param.limit_count_}});
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    else if (param.search_content_.empty() || param.limit_count_ <= 0)
        plan.code = kResParameterError;
    // Never on the caller's thread: the caller may be the one waiting for this answer.
    plan.onCallerThread = false;
    engine.answer(plan, [param, cb](int code) {
        QueryMsglogResult result;
        std::string id = param.id_;
        if (code == kResSuccess) {
            const std::string account = Engine::instance().clientState().account;
            const QString keyword = QString::fromStdString(param.search_content_).toLower();
            result.msglogs_ = newestMatching(
                [&](const IMMessage &m) {
                    if (!param.id_.empty() && !inSession(m, account, param.id_, param.to_type_))
                        return false;
                    if (param.from_time_ > 0 && m.time < param.from_time_)
                        return false;
                    if (param.end_time_ > 0 && m.time > param.end_time_)
                        return false;
                    return QString::fromStdString(m.msg_body).toLower().contains(keyword);
                },
                param.limit_count_);
            if (id.empty() && !result.msglogs_.empty())
                id = sessionOf(result.msglogs_.front(), account);
        }
        if (cb)
            cb(code, id, param.to_type_, result);
    });
    return true;
}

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

namespace testing {

void putLoggedMessages(const std::vector<IMMessage> &messages)
{
    Engine::instance().updateLogState([&](Engine::LogState &s) {
        s.messages.insert(s.messages.end(), messages.begin(), messages.end());
    });
}

} // namespace testing

} // namespace nim
