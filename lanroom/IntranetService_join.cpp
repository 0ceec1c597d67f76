// Joining the IM team of a group card.
#include "lanroom/IntranetService.h"

#include "im/Teams.h"

#include <QPointer>

// Asks the IM service to join a team and turns its answer into signals. The answer may come after
// this object is gone, so the callback checks a QPointer first. On success the team is recorded
// before its chat is opened.
void IntranetService::requestJoinTeam(const QString &teamId)
{
    if (teamId.isEmpty() || !m_im.teams)
        return;
    const QPointer<IntranetService> self(this);
    m_im.teams->applyJoinTeam(teamId, QString(), [self, teamId](bool ok, int code) {
        if (self)
            self->onJoinAnswer(teamId, ok, code);
    });
}

void IntranetService::onJoinAnswer(const QString &teamId, bool ok, int code)
{
    if (ok) {
        markTeamJoined(teamId);
        addCardTeamId(selfAccid.isEmpty() ? ownAccount() : selfAccid, teamId);
        emit teamOperationMessage(QStringLiteral("已加入群聊"));
        emit openTeamChat(teamId);
        return;
    }
    // Code 808 also ends in a false result below, as the team is not joined yet.
    emit teamOperationMessage(code == 808 ? QStringLiteral("申请已提交，等待群管理员验证")
                                          : QStringLiteral("加入失败（%1）").arg(code));
    emit joinTeamResult(teamId, false);
}
