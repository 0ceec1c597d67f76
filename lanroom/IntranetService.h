#pragma once

#include "core/Records.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// The LAN-room service as the IM service sees it: the registry of LAN-room team ids and the
// entry points for LAN-room messages that arrive over IM. The rooms themselves come later; until
// then a room's history is the list of messages handed over.
class IntranetService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(IntranetService)

public:
    static IntranetService *instance();

    static bool isIntranetTeam(const QString &teamId);
    static void addIntranetTeamId(const QString &accountKey, const QString &teamId);

    void onTeamMessage(const IntranetRawMsg &msg);
    // True when the relay text was taken (or came from our own account).
    bool onImRelayMessage(const QString &fromAccid, const QString &text);

    QList<IntranetRawMsg> teamHistory(const QString &teamId) const
    {
        return m_teamHistory.value(teamId);
    }
    QList<QJsonObject> relayHistory() const { return m_relayHistory; }

private:
    IntranetService() = default;
    static QString ownAccount();

    QSet<QString> m_seenIds;
    QHash<QString, QList<IntranetRawMsg>> m_teamHistory;
    QList<QJsonObject> m_relayHistory;
};
