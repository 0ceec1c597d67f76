#include "platform/nim/Team.h"

#include <QString>

namespace nim {
namespace {

constexpr int kResTeamNotExist = 803;

} // namespace

void Team::RegTeamEventCb(const TeamEventCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kTeamEventKey, cb);
}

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
        if (it != teams.end() && it->second.local)
            info = it->second.info;
    });
    return info;
}

bool Team::QueryTeamInfoOnlineAsync(const std::string &tid, const TeamEventCallback &cb,
                                    const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_team_query_team_info_online_async",
                                   {{"tid", QString::fromStdString(tid)}});
    if (!engine.clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    engine.answer(plan, [tid, cb](int code) {
        TeamEvent event;
        event.team_id = tid;
        if (code == kResSuccess) {
            Engine::instance().updateTeamState([&](Engine::TeamState &teams) {
                auto it = teams.find(tid);
                if (it == teams.end()) {
                    code = kResTeamNotExist;
                    return;
                }
                it->second.local = true;
                event.team_info = it->second.info;
            });
        }
        event.res_code = code;
        if (cb)
            cb(event);
    });
    return true;
}

namespace testing {

void putTeam(const Json::Value &info, bool local)
{
    const std::string tid = info["tid"].isString() ? info["tid"].asString() : std::string();
    Engine::instance().updateTeamState([&](Engine::TeamState &teams) {
        teams[tid] = Engine::StoredTeam{info, local};
    });
}

} // namespace testing

} // namespace nim
