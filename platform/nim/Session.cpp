/*
 * Reads and changes the local list of recent sessions. The setters and the delete describe their
 * change as a small function plus a server frame and pass both to changeSession(), which checks
 * the call, edits the list in the engine's log state, schedules the save and, with an IM server,
 * sends the frame. Results arrive through the callback; the return value tells nothing about them.
 */
#include "platform/nim/Session.h"

#include "platform/nim/SessionFile.h"

#include <QString>

#include <json/value.h>

namespace nim {
namespace {

QVariantMap sessionArgs(int to_type, const std::string &id)
{
    return {{"to_type", to_type}, {"id", QString::fromStdString(id)}};
}

// Muted sessions count as well.
int totalUnread(const std::vector<SessionData> &sessions)
{
    int total = 0;
    for (const SessionData &s : sessions)
        total += s.unread_count;
    return total;
}

// The frame that tells the IM server about a change: its type and its keys besides the session's.
struct ServerFrame
{
    // Only the pointer is kept and it is used later in the answer, so it must be a string literal
    // or live as long.
    const char *type;
    // Starts as an empty object, so a frame without keys of its own, such as session_read, is
    // complete once changeSession() adds the session's.
    Json::Value body = Json::Value(Json::objectValue);
};

ServerFrame flagFrame(const char *type, const char *key, bool value)
{
    ServerFrame frame{type};
    frame.body[key] = value;
    return frame;
}

// Changes the session (to_type, id) when the answer is a success and answers with the session as
// it was found. An unknown session changes nothing and still answers with the code. A change is
// kept on disk and, with an IM server, sent there; the local list does not wait for it.
using SessionChange = std::function<void(std::vector<SessionData> &, size_t index)>;

void changeSession(const char *op, QVariantMap args, int to_type, const std::string &id,
                   const SessionChange &change, const ServerFrame &frame,
                   const Session::ChangeCallback &cb)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall(op, args);
    // A missing login takes precedence over an empty id. Either code still goes through answer(),
    // so the callback hears of it and the list stays unchanged.
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    else if (id.empty())
        plan.code = kResParameterError;
    // Everything is captured by copy, because the parameters are references that may be gone when
    // the answer runs.
    engine.answer(plan, [to_type, id, change, frame, cb](int code) {
        SessionData data;
        // Filled in beforehand, so an answer for an unknown session or a failed call still names
        // the session asked for.
        data.id = id;
        data.type = to_type;
        int total = 0;
        bool changed = false;
        Engine &engine = Engine::instance();
        // Search, change and total happen in one update, so the total belongs to exactly the list
        // the change left.
        engine.updateLogState([&](Engine::LogState &s) {
            auto &sessions = s.sessions;
            size_t index = 0;
            // Both id and type must match, as the same id can occur under two types.
            while (index < sessions.size() &&
                   !(sessions[index].id == id && sessions[index].type == to_type))
                ++index;
            const bool found = index < sessions.size();
            if (code == kResSuccess && found) {
                // Copied before the change, since a delete removes the element. With sessions of 5
                // and 3 unread, zeroing the first answers with unread_count 5 in data but a total
                // of 3.
                data = sessions[index];
                change(sessions, index);
                changed = true;
            }
            total = totalUnread(sessions);
        });
        if (changed) {
            sessionfile::saveSoon();
            if (engine.isRemote()) {
                // The captured frame is const inside this lambda, so the session's keys go into a
                // copy. The null callback means a refusal by the server does not undo the local
                // change.
                Json::Value body = frame.body;
                body["to_type"] = to_type;
                body["session_id"] = id;
                engine.remoteRequest(frame.type, body, nullptr);
            }
        }
        if (cb)
            cb(code, data, total);
    });
}

} // namespace

void Session::RegChangeCb(const ChangeCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kChangeKey, cb);
}

void Session::QueryAllRecentSessionAsync(const QueryCallback &cb, const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_session_query_all_recent_session_async");
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    engine.answer(plan, [cb](int code) {
        // Stays empty when the call fails. The list is copied inside the read and handed on after
        // it, so the callback does not run while the log state is being read.
        SessionDataList list;
        if (code == kResSuccess) {
            Engine::instance().readLogState([&list](const Engine::LogState &log) {
                list.assign(log.sessions.begin(), log.sessions.end());
            });
        }
        if (cb)
            cb(code, list);
    });
}

// The flag alone changes: the session keeps its place in the list, so showing it on top is up to
// the reader of stick_top.
bool Session::SetTop(int to_type, const std::string &id, bool top, const ChangeCallback &cb,
                     const std::string &json_extension)
{
    QVariantMap args = sessionArgs(to_type, id);
    args.insert("top", top);
    changeSession(
        "nim_session_set_top", args, to_type, id,
        [top](std::vector<SessionData> &sessions, size_t i) { sessions[i].stick_top = top; },
        flagFrame("session_top", "top", top), cb);
    return true;
}

bool Session::SetUnreadCountZeroAsync(int to_type, const std::string &id, const ChangeCallback &cb,
                                      const std::string &json_extension)
{
    changeSession(
        "nim_session_set_unread_count_zero_async", sessionArgs(to_type, id), to_type, id,
        [](std::vector<SessionData> &sessions, size_t i) { sessions[i].unread_count = 0; },
        ServerFrame{"session_read"}, cb);
    return true;
}

// Needs the whole vector and the index, which is why SessionChange takes both and not just the
// session. The deleted session's unread messages leave the total, while the callback still
// receives its last data.
bool Session::DeleteRecentSessionAsync(int to_type, const std::string &id, const ChangeCallback &cb,
                                       const std::string &json_extension)
{
    changeSession(
        "nim_session_delete_recent_session_async", sessionArgs(to_type, id), to_type, id,
        [](std::vector<SessionData> &sessions, size_t i) {
            sessions.erase(sessions.begin() + long(i));
        },
        ServerFrame{"session_delete"}, cb);
    return true;
}

// Muting leaves unread_count alone, so a muted session with 4 unread still adds 4 to the total.
bool Session::SetMute(int to_type, const std::string &id, bool mute, const ChangeCallback &cb,
                      const std::string &json_extension)
{
    QVariantMap args = sessionArgs(to_type, id);
    args.insert("mute", mute);
    changeSession(
        "nim_session_set_mute", args, to_type, id,
        [mute](std::vector<SessionData> &sessions, size_t i) { sessions[i].mute = mute; },
        flagFrame("session_mute", "mute", mute), cb);
    return true;
}

} // namespace nim
