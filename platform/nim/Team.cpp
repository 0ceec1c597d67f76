#include "platform/nim/Team.h"

namespace nim {

void Team::RegTeamEventCb(const TeamEventCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kTeamEventKey, cb);
}

} // namespace nim
