/*
 * Runs team operations and queries on the engine's team store or, when a server is set, on the IM
 * server. An operation that changes a team hands teamOperation two forms of the same change, a
 * function on the store and a request for the server, and only one of them is used. The queries
 * choose their route themselves. Team information from successful server answers is copied into
 * the store, which lets QueryTeamInfoBlock return at once without a request. That query sees only
 * teams marked local, a mark set by creation, by the online query and by server answers.
 */
#include "platform/nim/Team.h"

#include "platform/nim/QtText.h"

#include <QDateTime>
#include <QString>

#include <algorithm>

namespace nim {
namespace {

// Answers for a team id the store does not hold and, below, for an account that is not in the
// team's member list.
constexpr int kResTeamNotExist = 803;
constexpr int kResTeamNotMember = 804;
// Member type given to the account that creates a team; the other members made here get 0.
constexpr int kMemberOwner = 2;

// Gives an empty id when info is not an object or its tid is missing or not text. The object check
// comes first because jsoncpp does not allow key lookup on other types.
std::string tidOf(const Json::Value &info)
{
    return info.isObject() && info["tid"].isString() ? info["tid"].asString() : std::string();
}

using Members = std::vector<Json::Value>;

// Returns end() when the account is not a member. The iterator points into the vector, so adding
// or removing members makes it invalid.
Members::iterator findMember(Members &members, const std::string &accid)
{
    return std::find_if(members.begin(), members.end(), [&](const Json::Value &m) {
        return m["accid"].isString() && m["accid"].asString() == accid;
    });
}

// Builds a fresh member record with an empty nick; the creation time is the current time in
// milliseconds.
Json::Value member(const std::string &tid, const std::string &accid, int type)
{
    Json::Value m(Json::objectValue);
    m["tid"] = tid;
    m["accid"] = accid;
    m["nick"] = "";
    m["type"] = type;
    m["create_timetag"] = Json::Int64(QDateTime::currentMSecsSinceEpoch());
    return m;
}

// Changes the engine's teams for an operation planned to succeed; it may set another code (an
// unknown team, ...) and fills the event.
using TeamChange =
    std::function<int(Engine::TeamState &, const std::string &account, TeamEvent &event)>;

// Declared ahead because remoteTeamOperation uses it before its definition.
void keepTeam(const Json::Value &info);

// The same operation on the IM server, which answers with the team's id and information.
struct RemoteTeamCall
{
    // Not owned: the text must outlive the call, as the string literals passed here do.
    const char *type;
    // Holds only the operation's own keys; remoteTeamOperation adds the team id.
    Json::Value body;
};

// Sends the operation and turns the server's answer into a TeamEvent for cb.
void remoteTeamOperation(const RemoteTeamCall &call, const std::string &tid,
                         const Team::TeamEventCallback &cb)
{
    Json::Value body = call.body;
    // Creation has no id yet and passes an empty one, so its request goes out without the key.
    if (!tid.empty())
        body["tid"] = tid;
    Engine::instance().remoteRequest(call.type, body, [tid, cb](int code, const Json::Value &data) {
        TeamEvent event;
        event.res_code = code;
        // A created team gets its id from the answer; for other operations the requested id stands
        // in when the answer names none.
        event.team_id = data["tid"].isString() ? data["tid"].asString() : tid;
        // The event carries the information even with a failure code, but only a success reaches
        // the store.
        if (data["info"].isObject()) {
            event.team_info = data["info"];
            if (code == kResSuccess)
                keepTeam(data["info"]);
        }
        if (cb)
            cb(event);
    });
}

// Records the call, applies the change once when the plan is a success, and answers with the
// event as planned. In client mode the server makes the change.
bool teamOperation(const char *op, const QVariantMap &args, const std::string &tid,
                   const TeamChange &change, const Team::TeamEventCallback &cb,
                   const RemoteTeamCall &remote)
{
    // The call is recorded before the login check, so refused operations are recorded as well.
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall(op, args);
    TeamEvent event;
    event.team_id = tid;
    const Engine::ClientState state = engine.clientState();
    if (!state.loggedIn) {
        plan.code = kResNotLoggedIn;
    } else if (!state.server.empty() && plan.code == kResSuccess) {
        // The plan is dropped here: the server's answer decides the code. A planned failure does
        // not get this far and is answered in-process.
        remoteTeamOperation(remote, tid, cb);
        return true;
    } else if (plan.code == kResSuccess)
        engine.updateTeamState(
            [&](Engine::TeamState &teams) { plan.code = change(teams, state.account, event); });
    // The change has already run, so the copied event is complete and plan.code may have been
    // replaced. Muting an unknown team, for example, turns a planned success into 803, and cb gets
    // that code with the team id and no information.
    engine.answer(plan, [event, cb](int code) {
        TeamEvent answer = event;
        answer.res_code = code;
        if (cb)
            cb(answer);
    });
    return true;
}

// The change for an operation on an existing team of which the account is a member.
TeamChange onMemberTeam(const std::string &tid,
                        const std::function<void(Engine::StoredTeam &, Json::Value &me)> &change)
{
    // Captures by value because the returned function outlives this call.
    return [tid, change](Engine::TeamState &teams, const std::string &account, TeamEvent &event) {
        auto it = teams.find(tid);
        if (it == teams.end())
            return kResTeamNotExist;
        auto me = findMember(it->second.members, account);
        if (me == it->second.members.end())
            return kResTeamNotMember;
        // The change must not add or remove members, since me points into the member list.
        change(it->second, *me);
        // Taken after the change, so the event shows the new information.
        event.team_info = it->second.info;
        return kResSuccess;
    };
}

// Keeps a team the server described in the local store.
void keepTeam(const Json::Value &info)
{
    const std::string tid = tidOf(info);
    // Without this check, information lacking an id would make a team under an empty key.
    if (tid.empty())
        return;
    Engine::instance().updateTeamState([&](Engine::TeamState &teams) {
        // Makes the entry when the team is new. For a known team only the information and the mark
        // are replaced; the stored members stay.
        Engine::StoredTeam &team = teams[tid];
        team.info = info;
        team.local = true;
    });
}

// Sends a query whose only key is the team id; the caller interprets the answer.
void remoteTeamQuery(const char *type, const std::string &tid,
                     const std::function<void(int code, const Json::Value &data)> &done)
{
    Json::Value body(Json::objectValue);
    body["tid"] = tid;
    Engine::instance().remoteRequest(type, body, done);
}

} // namespace

void Team::RegTeamEventCb(const TeamEventCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kTeamEventKey, cb);
}

// The callback takes a count instead of a code, so a failure looks the same as having no teams: 0
// and an empty list.
void Team::QueryAllMyTeamsInfoAsync(const QueryAllMyTeamsInfoCallback &cb,
                                    const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_team_query_all_my_teams_info_async");
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    if (engine.isRemote() && plan.code == kResSuccess) {
        engine.remoteRequest("teams_mine", Json::Value(), [cb](int code, const Json::Value &data) {
            std::list<Json::Value> infos;
            if (code == kResSuccess && data["teams"].isArray()) {
                for (const Json::Value &info : data["teams"]) {
                    // An entry without an id is skipped by keepTeam but is still listed for the
                    // caller.
                    keepTeam(info);
                    infos.push_back(info);
                }
            }
            if (cb)
                cb(int(infos.size()), infos);
        });
        return;
    }
    engine.answer(plan, [cb](int code) {
        std::list<Json::Value> infos;
        if (code == kResSuccess) {
            // Account and teams are read when the answer is given, not when the query was made.
            const std::string account = Engine::instance().clientState().account;
            for (auto &entry : Engine::instance().teamState()) {
                Members &members = entry.second.members;
                // Being stored is not enough: LeaveAsync removes the member but keeps the team, so
                // the member list decides.
                if (findMember(members, account) != members.end())
                    infos.push_back(entry.second.info);
            }
        }
        if (cb)
            cb(int(infos.size()), infos);
    });
}

// Answers from the server or from the store. In both cases the count passed to cb is the size of
// the list, so it is 0 on failure.
bool Team::QueryTeamMembersAsync(const std::string &tid, const QueryTeamMembersCallback &cb,
                                 const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_team_query_team_members_async", {{"tid", text(tid)}});
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    if (engine.isRemote() && plan.code == kResSuccess) {
        remoteTeamQuery("team_members", tid, [tid, cb](int code, const Json::Value &data) {
            std::list<Json::Value> members;
            if (code == kResSuccess && data["members"].isArray()) {
                members.assign(data["members"].begin(), data["members"].end());
                // Replaces the stored member list as a whole and leaves the team's information
                // alone; an unknown team gets an entry. A failed answer keeps the old list.
                Engine::instance().updateTeamState([&](Engine::TeamState &teams) {
                    teams[tid].members.assign(members.begin(), members.end());
                });
            }
            if (cb)
                cb(code, tid, int(members.size()), members);
        });
        return true;
    }
    engine.answer(plan, [tid, cb](int code) {
        std::list<Json::Value> members;
        if (code == kResSuccess) {
            const Engine::TeamState teams = Engine::instance().teamState();
            auto it = teams.find(tid);
            // A team that is not stored changes the planned success to 803; a stored team without
            // members succeeds with an empty list.
            if (it == teams.end())
                code = kResTeamNotExist;
            else
                members.assign(it->second.members.begin(), it->second.members.end());
        }
        if (cb)
            cb(code, tid, int(members.size()), members);
    });
    return true;
}

// Reads the store only and makes no request, even when a server is set. An empty object stands for
// each kind of failure: a planned error, no login, an unknown team or one not marked local.
Json::Value Team::QueryTeamInfoBlock(const std::string &tid)
{
    Engine &engine = Engine::instance();
    const Answer plan =
        engine.beginCall("nim_team_query_team_info_block", {{"tid", QString::fromStdString(tid)}});
    Json::Value info(Json::objectValue);
    if (plan.code != kResSuccess || !engine.clientState().loggedIn)
        return info;
    engine.updateTeamState([&](Engine::TeamState &teams) {
        auto it = teams.find(tid);
        // A team that is stored but not local stays hidden here until something such as
        // QueryTeamInfoOnlineAsync marks it.
        if (it != teams.end() && it->second.local)
            info = it->second.info;
    });
    return info;
}

// Fetches a team's information and also makes it local, so a later QueryTeamInfoBlock finds it.
bool Team::QueryTeamInfoOnlineAsync(const std::string &tid, const TeamEventCallback &cb,
                                    const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_team_query_team_info_online_async",
                                   {{"tid", QString::fromStdString(tid)}});
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    if (engine.isRemote() && plan.code == kResSuccess) {
        remoteTeamQuery("team_info", tid, [tid, cb](int code, const Json::Value &data) {
            TeamEvent event;
            event.team_id = tid;
            event.res_code = code;
            if (code == kResSuccess) {
                // Information without an id is not stored, yet it still goes into the event.
                keepTeam(data["info"]);
                event.team_info = data["info"];
            }
            if (cb)
                cb(event);
        });
        return true;
    }
    engine.answer(plan, [tid, cb](int code) {
        TeamEvent event;
        event.team_id = tid;
        if (code == kResSuccess) {
            Engine::instance().updateTeamState([&](Engine::TeamState &teams) {
                auto it = teams.find(tid);
                if (it == teams.end()) {
                    code = kResTeamNotExist;
                    // Leaves only the inner function; the event is still sent below, with 803 and
                    // no information.
                    return;
                }
                it->second.local = true;
                event.team_info = it->second.info;
            });
        }
        // Set after the lookup, which may have changed the code.
        event.res_code = code;
        if (cb)
            cb(event);
    });
    return true;
}

// Creates the team in the store with the account as owner, or asks the server to do so.
bool Team::CreateTeamAsync(const Json::Value &team_info, const std::list<std::string> &ids,
                           const std::string &postscript, const TeamEventCallback &cb,
                           const std::string &json_extension)
{
    QStringList idTexts;
    for (const std::string &id : ids)
        idTexts.append(text(id));
    // These are only the recorded arguments; a key missing from team_info is recorded as empty
    // text or 0.
    const QVariantMap args{{"name", text(team_info["name"].asString())},
                           {"type", team_info["type"].asInt()},
                           {"member_count", team_info["member_count"].asInt()},
                           {"ids", idTexts},
                           {"postscript", text(postscript)}};
    auto create = [team_info, ids](Engine::TeamState &teams, const std::string &account,
                                   TeamEvent &event) {
        // Static, so numbering continues from one creation to the next within the process.
        static qint64 nextTid = 30000001;
        std::string tid = std::to_string(nextTid++);
        // Skips ids already in the store: if 30000001 is taken, the team gets 30000002.
        while (teams.count(tid))
            tid = std::to_string(nextTid++);
        Engine::StoredTeam team;
        team.info = team_info;
        // Written after the copy, so a tid, creator or valid key in the caller's information is
        // overridden.
        team.info["tid"] = tid;
        team.info["creator"] = account;
        team.info["valid"] = 1;
        team.local = true;
        team.members.push_back(member(tid, account, kMemberOwner));
        for (const std::string &id : ids) {
            // Leaves out the owner and repeated ids: account "a" inviting "a", "b" and "b" gives
            // two members, "a" as owner and "b".
            if (id != account && findMember(team.members, id) == team.members.end())
                team.members.push_back(member(tid, id, 0));
        }
        teams[tid] = team;
        // The event had an empty id until now, because the id is chosen inside this change.
        event.team_id = tid;
        event.team_info = team.info;
        return kResSuccess;
    };
    Json::Value remote(Json::objectValue);
    remote["info"] = team_info;
    // Set explicitly so that an empty list is sent as an array and not left out.
    remote["ids"] = Json::Value(Json::arrayValue);
    for (const std::string &id : ids)
        remote["ids"].append(id);
    return teamOperation("nim_team_create_team_async", args, std::string(), create, cb,
                         {"team_create", remote});
}

// Does its own lookup instead of using onMemberTeam, because it removes the member record that
// function relies on.
bool Team::LeaveAsync(const std::string &tid, const TeamEventCallback &cb,
                      const std::string &json_extension)
{
    auto leave = [tid](Engine::TeamState &teams, const std::string &account, TeamEvent &event) {
        auto it = teams.find(tid);
        if (it == teams.end())
            return kResTeamNotExist;
        Members &members = it->second.members;
        auto me = findMember(members, account);
        if (me == members.end())
            return kResTeamNotMember;
        // Makes me invalid, so it must be the last use. The team stays stored even when its last
        // member leaves.
        members.erase(me);
        event.team_info = it->second.info;
        return kResSuccess;
    };
    return teamOperation("nim_team_leave_async", {{"tid", text(tid)}}, tid, leave, cb,
                         {"team_leave", Json::Value(Json::objectValue)});
}

// Merges the given keys into the stored information and leaves the others as they are:
// {"name":"x"} changes only the name.
bool Team::UpdateTeamInfoAsync(const std::string &tid, const Json::Value &team_info,
                               const TeamEventCallback &cb, const std::string &json_extension)
{
    QVariantMap args{{"tid", text(tid)}};
    // Values are recorded as text, while the change and the request keep their JSON types.
    for (const std::string &key : team_info.getMemberNames())
        args.insert(text(key), text(team_info[key].asString()));
    auto change = onMemberTeam(tid, [team_info](Engine::StoredTeam &team, Json::Value &) {
        for (const std::string &key : team_info.getMemberNames())
            team.info[key] = team_info[key];
    });
    Json::Value remote(Json::objectValue);
    remote["info"] = team_info;
    return teamOperation("nim_team_update_team_info_async", args, tid, change, cb,
                         {"team_update", remote});
}

bool Team::MuteAsync(const std::string &tid, bool set_mute, const TeamEventCallback &cb,
                     const std::string &json_extension)
{
    auto change = onMemberTeam(tid, [set_mute](Engine::StoredTeam &team, Json::Value &) {
        // The stored information takes 1 or 0 in both keys; the request carries a plain boolean
        // instead.
        team.info["mute_all"] = set_mute ? 1 : 0;
        team.info["mute_type"] = set_mute ? 1 : 0;
    });
    Json::Value remote(Json::objectValue);
    remote["mute"] = set_mute;
    return teamOperation("nim_team_mute_async", {{"tid", text(tid)}, {"mute", set_mute}}, tid,
                         change, cb, {"team_mute", remote});
}

bool Team::UpdateMyPropertyAsync(const Json::Value &prop, const TeamEventCallback &cb,
                                 const std::string &json_extension)
{
    // The team is named inside prop. In-process, a missing id matches no team unless one is stored
    // under an empty id.
    const std::string tid = tidOf(prop);
    const std::string nick = prop["nick"].isString() ? prop["nick"].asString() : std::string();
    // Changes the nick in the account's own member record only; a missing nick clears it.
    auto change =
        onMemberTeam(tid, [nick](Engine::StoredTeam &, Json::Value &me) { me["nick"] = nick; });
    Json::Value remote(Json::objectValue);
    remote["nick"] = nick;
    return teamOperation("nim_team_update_my_property_async",
                         {{"tid", text(tid)}, {"nick", text(nick)}}, tid, change, cb,
                         {"team_update_my_property", remote});
}

bool Team::ApplyJoinAsync(const std::string &tid, const std::string &reason,
                          const TeamEventCallback &cb, const std::string &json_extension)
{
    auto join = [tid](Engine::TeamState &teams, const std::string &account, TeamEvent &event) {
        auto it = teams.find(tid);
        if (it == teams.end())
            return kResTeamNotExist;
        Members &members = it->second.members;
        // Filled before the membership test, so an account that is already a member gets the
        // team's information along with kResTeamAlreadyIn.
        event.team_info = it->second.info;
        if (findMember(members, account) != members.end())
            return kResTeamAlreadyIn;
        // Joins at once as an ordinary member of type 0; no approval step comes between.
        members.push_back(member(tid, account, 0));
        return kResSuccess;
    };
    return teamOperation("nim_team_apply_join_async",
                         {{"tid", text(tid)}, {"reason", text(reason)}}, tid, join, cb,
                         {"team_apply_join", Json::Value(Json::objectValue)});
}

namespace testing {

// Writes straight to the store without recording a call. Members already stored are kept, so it
// can come before or after putTeamMembers. The information needs a text tid, which becomes the
// key.
void putTeam(const Json::Value &info, bool local)
{
    const std::string tid = tidOf(info);
    Engine::instance().updateTeamState([&](Engine::TeamState &teams) {
        Engine::StoredTeam &team = teams[tid];
        team.info = info;
        team.local = local;
    });
}

// Replaces the whole member list and makes an entry when the team is unknown, without setting its
// information.
void putTeamMembers(const std::string &tid, const std::list<Json::Value> &members)
{
    Engine::instance().updateTeamState([&](Engine::TeamState &teams) {
        teams[tid].members.assign(members.begin(), members.end());
    });
}

Engine::TeamState teams()
{
    return Engine::instance().teamState();
}

// Only raises the notice for the registered callback; stored teams do not change.
void injectTeamEvent(const TeamEvent &event)
{
    Engine::instance().notify(Team::kTeamEventKey, event);
}

} // namespace testing

} // namespace nim
