#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <list>
#include <string>

namespace nim {

// Teams.
//
//   nim_team_reg_team_event_cb               Team::RegTeamEventCb
//   nim_team_query_all_my_teams_info_async   Team::QueryAllMyTeamsInfoAsync
//   nim_team_query_team_members_async        Team::QueryTeamMembersAsync
//   nim_team_query_team_info_block           Team::QueryTeamInfoBlock
//   nim_team_query_team_info_online_async    Team::QueryTeamInfoOnlineAsync
//   nim_team_create_team_async               Team::CreateTeamAsync
//   nim_team_leave_async                     Team::LeaveAsync
//   nim_team_update_team_info_async          Team::UpdateTeamInfoAsync
//   nim_team_mute_async                      Team::MuteAsync
//   nim_team_update_my_property_async        Team::UpdateMyPropertyAsync
//   nim_team_apply_join_async                Team::ApplyJoinAsync
//
// Team information is a JSON object: "tid", "name", "icon", "creator", "member_count",
// "announcement", "mute_all", "mute_type", "valid", "type". A member is a JSON object: "tid",
// "accid", "nick", "type" (2 owner, 1 manager, 0 ordinary), "create_timetag".
//
// Operations answer on the engine thread. A team operation changes the engine's teams once,
// when it is made with a success planned; an answer scripted to come twice repeats the same event.
class Team
{
public:
    using TeamEventCallback = std::function<void(const TeamEvent &)>;
    using QueryAllMyTeamsInfoCallback =
        std::function<void(int team_count, const std::list<Json::Value> &infos)>;
    using QueryTeamMembersCallback =
        std::function<void(int res_code, const std::string &tid, int member_count,
                           const std::list<Json::Value> &members)>;

    static constexpr CallbackKey<TeamEventCallback> kTeamEventKey{"nim_team_reg_team_event_cb"};

    // Notification ids of team changes: members invited (a new team), a member left, the
    // information changed, a member joined.
    static constexpr int kNotifyInvite = 0;
    static constexpr int kNotifyLeave = 2;
    static constexpr int kNotifyUpdate = 3;
    static constexpr int kNotifyApplyPass = 5;
    // Notification ids of member changes: a member's property, the own property.
    static constexpr int kNotifyMemberPropertyChanged = 1001;
    static constexpr int kNotifyMyPropertyChanged = 1002;

    static void RegTeamEventCb(const TeamEventCallback &cb, const std::string &json_extension = "");

    // Every team the account is a member of, valid or not.
    static void QueryAllMyTeamsInfoAsync(const QueryAllMyTeamsInfoCallback &cb,
                                         const std::string &json_extension = "");
    static bool QueryTeamMembersAsync(const std::string &tid, const QueryTeamMembersCallback &cb,
                                      const std::string &json_extension = "");
    // The team's information from the local store, answered on the calling thread; an empty
    // object when the store does not have the team.
    static Json::Value QueryTeamInfoBlock(const std::string &tid);
    // The team's information from the server (kept locally afterwards); the event carries the
    // result code, the team id and the information.
    static bool QueryTeamInfoOnlineAsync(const std::string &tid, const TeamEventCallback &cb,
                                         const std::string &json_extension = "");

    // A new team with the account as owner and the given members; the event's team information
    // carries the new "tid" (decimal digits).
    static bool CreateTeamAsync(const Json::Value &team_info, const std::list<std::string> &ids,
                                const std::string &postscript, const TeamEventCallback &cb,
                                const std::string &json_extension = "");
    static bool LeaveAsync(const std::string &tid, const TeamEventCallback &cb,
                           const std::string &json_extension = "");
    // Writes the given keys into the team's information.
    static bool UpdateTeamInfoAsync(const std::string &tid, const Json::Value &team_info,
                                    const TeamEventCallback &cb,
                                    const std::string &json_extension = "");
    static bool MuteAsync(const std::string &tid, bool set_mute, const TeamEventCallback &cb,
                          const std::string &json_extension = "");
    // The account's own member property in the team named by "tid" ("nick").
    static bool UpdateMyPropertyAsync(const Json::Value &prop, const TeamEventCallback &cb,
                                      const std::string &json_extension = "");
    // Joins at once (200); a member already gets 809.
    static bool ApplyJoinAsync(const std::string &tid, const std::string &reason,
                               const TeamEventCallback &cb, const std::string &json_extension = "");
};

namespace testing {

// Puts a team where the engine finds it: in the local store, or only on the server.
void putTeam(const Json::Value &info, bool local);
// Replaces the team's members (the team must have been put first).
void putTeamMembers(const std::string &tid, const std::list<Json::Value> &members);
// The engine's teams as they stand.
Engine::TeamState teams();
// A team notification, delivered to the registration on the engine thread.
void injectTeamEvent(const TeamEvent &event);

} // namespace testing

} // namespace nim
