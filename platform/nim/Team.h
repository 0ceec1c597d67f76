#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <string>

namespace nim {

// Teams.
//
//   nim_team_reg_team_event_cb               Team::RegTeamEventCb
//   nim_team_query_team_info_block           Team::QueryTeamInfoBlock
//   nim_team_query_team_info_online_async    Team::QueryTeamInfoOnlineAsync
//
// Team information is a JSON object: "tid", "name", "icon", "creator", "member_count",
// "announcement", "mute_all", "mute_type", "valid", "type".
class Team
{
public:
    using TeamEventCallback = std::function<void(const TeamEvent &)>;

    static constexpr CallbackKey<TeamEventCallback> kTeamEventKey{"nim_team_reg_team_event_cb"};

    static void RegTeamEventCb(const TeamEventCallback &cb, const std::string &json_extension = "");

    // The team's information from the local store, answered on the calling thread; an empty
    // object when the store does not have the team.
    static Json::Value QueryTeamInfoBlock(const std::string &tid);
    // The team's information from the server (kept locally afterwards); the event carries the
    // result code, the team id and the information.
    static bool QueryTeamInfoOnlineAsync(const std::string &tid, const TeamEventCallback &cb,
                                         const std::string &json_extension = "");
};

namespace testing {

// Puts a team where the engine finds it: in the local store, or only on the server.
void putTeam(const Json::Value &info, bool local);

} // namespace testing

} // namespace nim
