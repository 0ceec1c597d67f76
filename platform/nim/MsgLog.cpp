/*
 * Answers queries on the account's message log and on the server's history, and removes messages
 * from the log. An accepted call takes a plan from beginCall, may replace its code with a sign-in
 * or parameter error, and hands the engine a lambda that does the work on success and then runs
 * the callback, so those errors reach the callback too. Local and in-process reads go through
 * firstMatching, while a remote engine sends the query as a frame and reads the page from the
 * reply. The sign-in check happens at the call, but the log is read or changed when the answer
 * runs.
 */
#include "platform/nim/MsgLog.h"

#include "platform/nim/RemoteFrames.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace nim {

namespace {

// The session a logged message belongs to, seen from the account.
std::string sessionOf(const IMMessage &m, const std::string &account)
{
    // In a team, or for the account's own message, the session is the receiver; a message from
    // someone else belongs to its sender. For account "a", both a to b and b to a give "b", so the
    // two directions form one conversation.
    if (m.to_type == kSessionTypeTeam || m.from_id == account)
        return m.to_accid;
    return m.from_id;
}

bool inSession(const IMMessage &m, const std::string &account, const std::string &id, int to_type)
{
    return m.to_type == to_type && sessionOf(m, account) == id;
}

// The messages that pass the filter, newest first (oldest first with `oldestFirst`), at most
// limit; of one time, in the order they were logged. Only those taken are copied.
std::list<IMMessage> firstMatching(const Engine::MessageLog &messages,
                                   const std::function<bool(const IMMessage &)> &keep, int limit,
                                   bool oldestFirst = false)
{
    std::vector<size_t> hits;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (keep(messages[i]))
            hits.push_back(i);
    }
    // A negative limit is raised to 0 before the cast, since -1 as a size_t would be huge and
    // every hit would be taken. With 3 hits, a limit of 100 takes 3 and a limit of -1 takes none.
    const size_t taken = std::min(hits.size(), size_t(std::max(limit, 0)));
    std::partial_sort(hits.begin(), hits.begin() + std::ptrdiff_t(taken), hits.end(),
                      [&messages, oldestFirst](size_t a, size_t b) {
                          const int64_t ta = messages[a].time;
                          const int64_t tb = messages[b].time;
                          if (ta != tb)
                              return oldestFirst ? ta < tb : ta > tb;
                          // std::partial_sort is not stable, so the position settles equal times.
                          // With times 10, 30, 30 at positions 0, 1, 2 and a limit of 2, newest
                          // first takes 1 then 2, and oldest first takes 0 then 1.
                          return a < b;
                      });
    std::list<IMMessage> out;
    for (size_t i = 0; i < taken; ++i)
        out.push_back(messages[hits[i]]);
    return out;
}

std::list<IMMessage> newestMatching(const std::function<bool(const IMMessage &)> &keep, int limit)
{
    std::list<IMMessage> out;
    Engine::instance().readLogState(
        [&](const Engine::LogState &log) { out = firstMatching(log.messages, keep, limit); });
    return out;
}

// QueryMsgOnlineAsync fills this by position, so the order of the fields must match its
// initialiser: neighbouring int64_t values swapped by mistake would still compile.
struct OnlineQuery
{
    std::string id;
    int toType = kSessionTypeP2P;
    int limit = 0;
    int64_t fromTime = 0;
    int64_t endTime = 0;
    int64_t endMsgId = 0;
    bool reverse = false;
};

// The in-process server's answer to the query.
std::list<IMMessage> serverPage(const OnlineQuery &q)
{
    const std::string account = Engine::instance().clientState().account;
    std::list<IMMessage> page;
    Engine::instance().readServerHistory([&](const Engine::MessageLog &history) {
        page = firstMatching(
            history,
            [&](const IMMessage &m) {
                // The time range is half open and a bound of 0 is off: 100 to 200 keeps 100 and
                // 199 but not 200. endMsgId drops just that one message and does not cut off those
                // before or after it.
                return inSession(m, account, q.id, q.toType) &&
                       (q.fromTime == 0 || m.time >= q.fromTime) &&
                       (q.endTime == 0 || m.time < q.endTime) &&
                       (q.endMsgId == 0 || m.server_msg_id != q.endMsgId);
            },
            q.limit, q.reverse);
    });
    return page;
}

// Known messages are recognised by client id and sender together, the same pair logHas in
// RemoteFrames.cpp compares. The search runs over the growing log, so a message that appears twice
// in the page is added once. New ones go to the end whatever their time; firstMatching sorts by
// time when it reads, so the log needs no time order.
void keepInLog(const std::list<IMMessage> &page)
{
    Engine::instance().updateLogState([&](Engine::LogState &s) {
        for (const IMMessage &m : page) {
            const bool known =
                std::any_of(s.messages.begin(), s.messages.end(), [&](const IMMessage &k) {
                    return k.client_msg_id == m.client_msg_id && k.from_id == m.from_id;
                });
            if (!known)
                s.messages.push_back(m);
        }
    });
}

Json::Value onlineQueryFrame(const OnlineQuery &q)
{
    Json::Value body(Json::objectValue);
    body["session_id"] = q.id;
    body["to_type"] = q.toType;
    body["limit"] = q.limit;
    body["from_time"] = Json::Int64(q.fromTime);
    body["end_time"] = Json::Int64(q.endTime);
    body["end_msg_id"] = Json::Int64(q.endMsgId);
    body["reverse"] = q.reverse;
    return body;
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
    // [=] copies the strings and the callback although the parameters are references; the answer
    // may run after the caller's own are gone.
    engine.answer(plan, [=](int code) {
        QueryMsglogResult result;
        if (code == kResSuccess) {
            const std::string account = Engine::instance().clientState().account;
            result.msglogs_ = newestMatching(
                [&](const IMMessage &m) {
                    // The anchor itself is excluded: 1000 gives 999 and older. Unlike the online
                    // query's bounds, 0 does not mean unbounded here; it leaves only times below
                    // 0.
                    return m.time < anchor_msg_time && inSession(m, account, account_id, to_type);
                },
                limit_count);
        }
        if (cb)
            cb(code, account_id, to_type, result);
    });
    return true;
}

bool MsgLog::QueryMsgOnlineAsync(const std::string &id, int to_type, int limit_count,
                                 int64_t from_time, int64_t end_time, int64_t end_msg_id,
                                 bool reverse, bool need_save_to_local, const QueryMsgCallback &cb,
                                 const std::string &json_extension)
{
    if (id.empty() || limit_count <= 0)
        return false;
    const OnlineQuery query{id, to_type, limit_count, from_time, end_time, end_msg_id, reverse};
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_msglog_query_msg_online_async",
                                   {{"id", QString::fromStdString(id)},
                                    {"to_type", to_type},
                                    {"limit", limit_count},
                                    {"from_time", qint64(from_time)},
                                    {"end_time", qint64(end_time)},
                                    {"end_msg_id", qint64(end_msg_id)},
                                    {"reverse", reverse},
                                    {"save_to_local", need_save_to_local}});
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    // Both sources end here. The page is saved before the callback runs, so a callback that
    // queries the log finds the messages there. On failure the callback gets an empty result and
    // the log is untouched.
    auto finish = [query, need_save_to_local, cb](int code, const std::list<IMMessage> &page) {
        QueryMsglogResult result;
        if (code == kResSuccess) {
            result.msglogs_ = page;
            if (need_save_to_local)
                keepInLog(page);
        }
        if (cb)
            cb(code, query.id, query.toType, result);
    };
    // A plan that already failed takes the engine.answer path below even on a remote engine, so
    // the callback gets its code and no frame is sent.
    if (engine.isRemote() && plan.code == kResSuccess) {
        engine.remoteRequest("history", onlineQueryFrame(query),
                             [finish](int code, const Json::Value &data) {
                                 std::list<IMMessage> page;
                                 if (data["msgs"].isArray()) {
                                     for (const Json::Value &m : data["msgs"])
                                         page.push_back(remote::messageFrom(m));
                                 }
                                 finish(code, page);
                             });
        return true;
    }
    engine.answer(plan, [query, finish](int code) {
        finish(code, code == kResSuccess ? serverPage(query) : std::list<IMMessage>());
    });
    return true;
}

// Bad parameters do not return false here as in the other two queries: the call returns true and
// the callback gets kResParameterError. A missing sign-in is reported ahead of them.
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
                    // The end is inclusive here: an end of 200 keeps a message at 200, which
                    // serverPage would drop.
                    if (param.end_time_ > 0 && m.time > param.end_time_)
                        return false;
                    return QString::fromStdString(m.msg_body).toLower().contains(keyword);
                },
                param.limit_count_);
            // The list is newest first, so front() is the newest hit; with no hits the id stays
            // empty.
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
                // erase returns the next valid position, so the loop steps on by itself only when
                // nothing was removed. Every entry with the id goes, and an id that matches
                // nothing still answers with success.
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

// serverPage reads these; an online query with need_save_to_local copies the ones it returns into
// the log.
void putServerMessages(const std::vector<IMMessage> &messages)
{
    Engine::instance().updateServerHistory([&](Engine::MessageLog &history) {
        history.insert(history.end(), messages.begin(), messages.end());
    });
}

} // namespace testing

} // namespace nim
