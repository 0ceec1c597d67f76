#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <string>

namespace nim {

// Teams.
//
//   nim_team_reg_team_event_cb   Team::RegTeamEventCb
class Team
{
public:
    using TeamEventCallback = std::function<void(const TeamEvent &)>;

    static constexpr CallbackKey<TeamEventCallback> kTeamEventKey{"nim_team_reg_team_event_cb"};

    static void RegTeamEventCb(const TeamEventCallback &cb, const std::string &json_extension = "");
};

} // namespace nim
