/*
 * Each operation first checks sdkLoggedIn and reports a refusal the same way as a result: by
 * teamOperationResult, by teamNickUpdated or through the caller's function. Otherwise it sends an
 * asynchronous SDK request whose answer comes back through guiCallback. Cached team data is
 * changed only after the SDK reports success, and before the signal that announces it, so
 * receivers read the new values.
 */
#include "core/NimService.h"

#include "core/GuiThread.h"
#include "im/TeamInfoJson.h"
#include "platform/nim/Team.h"

#include <QDebug>

#include <memory>

// Team operations: create (also for a LAN room), leave, rename, announcement, mute, own
// nickname, apply to join.

namespace {

// Held as UTF-8 bytes, so each use converts it with QString::fromUtf8.
const char *const kNotLoggedIn = "SDK未登录";

// Reports success or failure of a team operation with teamOperationResult; with
// refreshConversations the conversation list is reloaded after a success. `applied` brings the
// cached team information up to date before the success is reported.
nim::Team::TeamEventCallback reportResult(NimService *service, const QString &successText,
                                          const QString &failureText, bool failureWithCode,
                                          bool refreshConversations,
                                          std::function<void(NimService *)> applied = {})
{
    // Everything is captured by copy, because the answer arrives after reportResult and its caller
    // have returned.
    return guiCallback<nim::TeamEvent>(service, [=](NimService *self, const nim::TeamEvent &event) {
        if (event.res_code != nim::kResSuccess) {
            // The code is filled in only for texts with a %1 placeholder: "退出失败: %1" with code 403
            // becomes "退出失败: 403". Other texts pass failureWithCode as false.
            emit self->teamOperationResult(false, failureWithCode ? failureText.arg(event.res_code)
                                                                  : failureText);
            return;
        }
        if (applied)
            applied(self);
        emit self->teamOperationResult(true, successText);
        if (refreshConversations)
            self->fetchConversationList();
    });
}

// Team information of a new team: an ordinary team of up to 200 members.
Json::Value newTeamInfo(const QString &name)
{
    Json::Value info(Json::objectValue);
    info["name"] = name.toStdString();
    info["type"] = 0;
    info["member_count"] = 200;
    return info;
}

// Runs complete for the first event only and ignores later ones, so a caller's function is not
// called twice for one request.
nim::Team::TeamEventCallback onceOnly(NimService *service,
                                      std::function<void(const nim::TeamEvent &)> complete)
{
    // Shared, because std::function may be copied and a flag held by value would let each copy
    // answer once.
    auto answered = std::make_shared<bool>(false);
    return guiCallback<nim::TeamEvent>(
        service, [answered, complete](NimService *, const nim::TeamEvent &event) {
            // The flag is set before complete runs, so an event that arrives during that call is
            // ignored too.
            if (*answered)
                return;
            *answered = true;
            complete(event);
        });
}

// Turns the SDK event into success and team id; a failure gives an empty id. The callback may be
// empty, which is checked when the answer comes.
nim::Team::TeamEventCallback
teamCreationAnswer(NimService *service, const std::function<void(bool, const QString &)> &callback)
{
    return onceOnly(service, [callback](const nim::TeamEvent &event) {
        if (!callback)
            return;
        if (event.res_code == nim::kResSuccess)
            callback(true, teamInfoText(event.team_info, "tid"));
        else
            callback(false, QString());
    });
}

} // namespace

// On success the text of teamOperationResult is the new team's id, not a sentence for the user.
// That id is known only from the answer, so this request has its own callback instead of
// reportResult, whose success text is fixed beforehand.
void NimService::createTeam(const QString &name, const QList<QString> &memberAccids)
{
    if (!sdkLoggedIn) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    const Json::Value info = newTeamInfo(name);
    std::list<std::string> ids;
    for (const QString &accid : memberAccids)
        ids.push_back(accid.toStdString());
    nim::Team::CreateTeamAsync(
        info, ids, std::string(),
        guiCallback<nim::TeamEvent>(this, [](NimService *self, const nim::TeamEvent &event) {
            if (event.res_code != nim::kResSuccess) {
                emit self->teamOperationResult(
                    false, QStringLiteral("创建群失败: %1").arg(event.res_code));
                return;
            }
            emit self->teamOperationResult(true, teamInfoText(event.team_info, "tid"));
            self->fetchConversationList();
        }));
}

void NimService::quitTeam(const QString &teamId)
{
    if (!sdkLoggedIn) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    // A failure is reported with its code, and a success reloads the conversation list after the
    // signal.
    nim::Team::LeaveAsync(teamId.toStdString(),
                          reportResult(this, QStringLiteral("已退出群聊"),
                                       QStringLiteral("退出失败: %1"), true, true));
}

void NimService::updateTeamName(const QString &teamId, const QString &name)
{
    if (!sdkLoggedIn) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    // Only the changed key is set, so the request carries no other team property.
    Json::Value info(Json::objectValue);
    info["name"] = name.toStdString();
    nim::Team::UpdateTeamInfoAsync(
        teamId.toStdString(), info,
        reportResult(this, QStringLiteral("群名已更新"), QStringLiteral("更新失败"), false, false));
}

void NimService::updateTeamAnnouncement(const QString &teamId, const QString &announcement)
{
    if (!sdkLoggedIn) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    Json::Value info(Json::objectValue);
    info["announcement"] = announcement.toStdString();
    nim::Team::UpdateTeamInfoAsync(
        teamId.toStdString(), info,
        reportResult(this, QStringLiteral("公告已更新"), QStringLiteral("更新失败"), false, false,
                     [teamId, announcement](NimService *self) {
                         // The inner function may capture by reference, since updateCachedTeam
                         // calls it before returning; the outer one needs its own copies of the id
                         // and text until the SDK answers.
                         self->updateCachedTeam(
                             teamId, [&](TeamInfoData &team) { team.announcement = announcement; });
                     }));
}

void NimService::setTeamMute(const QString &teamId, bool mute)
{
    if (!sdkLoggedIn) {
        emit teamOperationResult(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    nim::Team::MuteAsync(
        teamId.toStdString(), mute,
        reportResult(this, QStringLiteral("禁言设置已更新"), QStringLiteral("设置失败"), false,
                     false, [teamId, mute](NimService *self) {
                         // Sets the value that was requested, as the event's own team information
                         // is not read here.
                         self->updateCachedTeam(teamId,
                                                [&](TeamInfoData &team) { team.muteAll = mute; });
                     }));
}

// Changes the team in teamCache and in teamList, which hold separate copies. The change can
// therefore run more than once for one call and should assign a value, not toggle or add. A team
// found in neither is left alone.
void NimService::updateCachedTeam(const QString &teamId,
                                  const std::function<void(TeamInfoData &)> &change)
{
    // Looked up with find, since operator[] would add an empty entry for an unknown team.
    const auto cached = teamCache.find(teamId);
    if (cached != teamCache.end())
        change(*cached);
    for (TeamInfoData &team : teamList) {
        if (team.teamId == teamId)
            change(team);
    }
}

// Sets the signed-in user's own nickname in one team. Both refusals and the later result arrive by
// teamNickUpdated.
void NimService::updateSelfTeamNick(const QString &teamId, const QString &nick)
{
    if (!sdkLoggedIn) {
        emit teamNickUpdated(false, QString::fromUtf8(kNotLoggedIn));
        return;
    }
    if (teamId.isEmpty()) {
        emit teamNickUpdated(false, QStringLiteral("群ID为空"));
        return;
    }
    Json::Value prop(Json::objectValue);
    prop["tid"] = teamId.toStdString();
    prop["nick"] = nick.toStdString();
    nim::Team::UpdateMyPropertyAsync(
        prop, guiCallback<nim::TeamEvent>(
                  this, [teamId, nick](NimService *self, const nim::TeamEvent &event) {
                      self->handleSelfTeamNickResult(teamId, nick, event.res_code);
                  }));
}

void NimService::handleSelfTeamNickResult(const QString &teamId, const QString &nick, int code)
{
    qDebug().noquote() << "[NimService] 修改群昵称结果:" << code << "team:" << teamId
                       << "nick:" << nick;
    if (code != nim::kResSuccess) {
        emit teamNickUpdated(false, QStringLiteral("保存失败（%1）").arg(code));
        return;
    }
    // The new nickname is stored under the user's own account before the member reload and the
    // signal, so it can be read without waiting for that reload. The entry is created if the team
    // had none.
    teamMemberNicks[teamId][currentUser.accid] = nick;
    fetchTeamMembers(teamId);
    emit teamNickUpdated(true, QStringLiteral("保存成功"));
}

// Without a sign-in, done is called before this function returns, with code -1; otherwise it is
// called later with the SDK's code. It may be empty.
void NimService::applyJoinTeam(const QString &teamId, const QString &message,
                               const std::function<void(bool joined, int code)> &done)
{
    if (!sdkLoggedIn) {
        if (done)
            done(false, -1);
        return;
    }
    nim::Team::ApplyJoinAsync(
        teamId.toStdString(), message.toStdString(),
        onceOnly(this, [done](const nim::TeamEvent &event) {
            const int code = event.res_code;
            // Being in the team already counts as joined, while the code passed on still tells the
            // two cases apart.
            if (done)
                done(code == nim::kResSuccess || code == nim::kResTeamAlreadyIn, code);
        }));
}

// Creates the team with an empty invitation list and answers only through the callback: no
// teamOperationResult is emitted and the conversation list is not reloaded here.
void NimService::createTeamForIntranet(
    const QString &name, const std::function<void(bool success, const QString &teamId)> &callback)
{
    if (!sdkLoggedIn) {
        if (callback)
            callback(false, QString());
        return;
    }
    const Json::Value info = newTeamInfo(name);
    nim::Team::CreateTeamAsync(info, {}, std::string(), teamCreationAnswer(this, callback));
}
