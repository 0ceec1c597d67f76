// Room binding: the back end's intranet API names the IM team of the room's network and the teams
// of the account's rooms; the room is bound to one of them, and a change of team leaves the stale
// room teams behind.
#include "lanroom/IntranetService.h"

#include "core/ReplyGuard.h"
#include "im/Conversations.h"
#include "im/Teams.h"

#include <BuildConfig.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

bool succeeded(int code)
{
    // Both 200 and 0 mean success; the -1 that intraHttp reports for a failed request or a reply
    // without a numeric code does not.
    return code == 200 || code == 0;
}

QString trimmedText(const QJsonObject &object, const char *key)
{
    // A missing key and a value that is not a string both give an empty text, so a teamId sent as
    // a number counts as absent.
    return object.value(QLatin1String(key)).toString().trimmed();
}

// What the log keeps of a reply: its size and the shape of "data", never values (the network
// key travels in it).
QString replySummary(const QByteArray &body, const QJsonValue &data)
{
    // Stays empty for null or plain values. An object with teamId and networkKey is logged as
    // {networkKey,teamId}, an array of three as [3].
    QString shape;
    if (data.isObject())
        shape = QStringLiteral("{") + data.toObject().keys().join(QLatin1Char(',')) +
                QStringLiteral("}");
    else if (data.isArray())
        shape = QStringLiteral("[%1]").arg(data.toArray().size());
    return QStringLiteral("bytes=%1 data=%2").arg(body.size()).arg(shape);
}

} // namespace

QString IntranetService::intranetUrl(const QString &path) const
{
    const QString base = m_seams.intranetApiBase.isEmpty() ? buildconfig::intranetApiBase()
                                                           : m_seams.intranetApiBase;
    return base + path;
}

void IntranetService::intraHttp(const QString &method, const QString &path, const QJsonObject &body,
                                const IntraCallback &done, bool withAuth)
{
    // Made at the first request and reused; as a child of the service it goes with it.
    if (!httpManager)
        httpManager = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(intranetUrl(path))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    // The session token proves who asks; the IM account id is known to anybody in the room.
    const QString token = userInfo().token;
    if (withAuth && !token.isEmpty())
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    // A timed-out request finishes with an error and so still reaches done. Without the limit a
    // silent server could leave ensureRequested set, and the room would not ask again until
    // resetBinding.
    request.setTransferTimeout(kIntranetTimeoutMs);

    // Any method other than GET is sent as a POST; the body is ignored for GET.
    const bool get = method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0;
    QNetworkReply *reply =
        get ? httpManager->get(request)
            : httpManager->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    replyguard::capSize(reply);
    // With the service as context object, the handler is dropped when the service is destroyed, so
    // callbacks that captured it do not run afterwards.
    connect(reply, &QNetworkReply::finished, this, [reply, method, path, done] {
        const QByteArray bytes = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        int code = -1;
        QJsonValue data;
        // Qt reports HTTP statuses such as 404 as errors too, so the body of such a reply is not
        // parsed and code stays -1.
        if (reply->error() == QNetworkReply::NoError) {
            const QJsonObject top = QJsonDocument::fromJson(bytes).object();
            const QJsonValue codeValue = top.value(QLatin1String("code"));
            // The code must be a JSON number: the text "200" gives -1, as does a body that is not
            // a JSON object.
            code = codeValue.isDouble() ? codeValue.toInt() : -1;
            data = top.value(QLatin1String("data"));
        }
        qDebug().noquote() << "[intraHttp]" << method << path
                           << "netErr=" + (reply->error() == QNetworkReply::NoError
                                               ? QString()
                                               : replyguard::errorText(reply))
                           << "http=" + QString::number(status) << "code=" + QString::number(code)
                           << replySummary(bytes, data);
        reply->deleteLater();
        if (done)
            done(code, data);
    });
}

void IntranetService::bindIntranetGroup()
{
    // ensureRequested lets one request wait at a time, however often the tick calls.
    // onEnsureAnswer clears it on both of its paths.
    if (selfAccid.isEmpty() || !imSignedIn() || ensureRequested)
        return;
    ensureRequested = true;
    qDebug().noquote() << "[intranet] ensure begin selfAccid=" + selfAccid;
    intraHttp(
        QStringLiteral("POST"), QStringLiteral("room/ensure"), QJsonObject(),
        [this](int code, const QJsonValue &data) { onEnsureAnswer(code, data); }, true);
}

void IntranetService::onEnsureAnswer(int code, const QJsonValue &data)
{
    const QJsonObject room = data.toObject();
    const QString key = trimmedText(room, "networkKey");
    const QString teamId = trimmedText(room, "teamId");
    // A room stopped meanwhile has ended its binding; the next start asks again.
    if (!running || !succeeded(code) || key.isEmpty() || teamId.isEmpty()) {
        // An unusable answer leaves an existing binding as it was and only frees the flag, so a
        // later tick can ask again.
        ensureRequested = false;
        return;
    }
    networkKey = key;
    masterAccid = trimmedText(room, "masterAccid");
    qDebug().noquote() << "[intranet] ensure ok teamId=" + teamId << "bound=" + boundTeamId
                       << "masterAccid=" + masterAccid
                       << "alreadyMember=" + QString::fromLatin1(
                                                 room.value(QLatin1String("alreadyMember")).toBool()
                                                     ? "true"
                                                     : "false");
    // With A bound and B answered, dropStaleTeams takes A off the registry and forgetTeam clears
    // the binding, then bindTeam registers B. If A is also a group card's team, it is kept and
    // bindTeam simply replaces it as the bound team.
    if (teamId != boundTeamId) {
        dropStaleTeams(teamId);
        bindTeam(teamId);
        // Forgetting the team bound before cleared the key this answer brought.
        networkKey = key;
        if (m_im.conversations)
            m_im.conversations->fetchConversationList();
    }
    // Also done when the team is unchanged, so each successful answer refreshes the history and
    // the members.
    fetchTeamHistory();
    fetchTeamMembers(teamId);
    ensureRequested = false;
}

void IntranetService::myRooms()
{
    if (selfAccid.isEmpty() || !imSignedIn())
        return;
    // Copied because selfAccid may belong to another account by the time the answer arrives; the
    // teams must be registered under the account that asked.
    const QString account = selfAccid;
    intraHttp(
        QStringLiteral("GET"), QStringLiteral("my-rooms"), QJsonObject(),
        [this, account](int code, const QJsonValue &data) { onMyRoomsAnswer(account, code, data); },
        true);
}

void IntranetService::onMyRoomsAnswer(const QString &account, int code, const QJsonValue &data)
{
    if (!succeeded(code))
        return;
    // The list may be the data itself or stand under "rooms" in an object; toArray gives an empty
    // array for an object, which leads to the second form.
    QJsonArray rooms = data.toArray();
    if (rooms.isEmpty() && data.isObject())
        rooms = data.toObject().value(QLatin1String("rooms")).toArray();
    qDebug().noquote() << "[intranet] my-rooms count=" + QString::number(rooms.size())
                       << "bound=" + boundTeamId;
    // Registered before the checks below, since the rooms belong to the account even if its LAN
    // room has stopped meanwhile.
    for (const QJsonValue &room : std::as_const(rooms)) {
        const QString teamId = trimmedText(room.toObject(), "teamId");
        if (!teamId.isEmpty())
            addIntranetTeamId(account, teamId);
    }
    // Only the room that asked binds: a stopped room or another account's stays unbound.
    if (!running || account != selfAccid || !boundTeamId.isEmpty() || rooms.isEmpty())
        return;
    const QString first = trimmedText(rooms.first().toObject(), "teamId");
    if (first.isEmpty())
        return;
    bindTeam(first);
    fetchTeamHistory();
    fetchTeamMembers(first);
}

void IntranetService::resetBinding()
{
    boundTeamId.clear();
    networkKey.clear();
    // Without this, a stop during a pending request would keep the next start from asking.
    ensureRequested = false;
}

void IntranetService::fetchTeamHistory()
{
    if (!boundTeamId.isEmpty() && m_im.teams)
        m_im.teams->queryIntranetTeamMessages(boundTeamId, kTeamHistoryCount);
}

void IntranetService::fetchTeamMembers(const QString &teamId)
{
    if (m_im.teams)
        m_im.teams->fetchTeamMembers(teamId);
}

void IntranetService::bindTeam(const QString &teamId)
{
    if (teamId.isEmpty() || teamId == boundTeamId)
        return;
    // settleDomain takes the domain from the bound team, so boundTeamId must be set before it.
    // networkKey is left alone: a team bound from my-rooms has none until an ensure answer brings
    // it.
    addIntranetTeamId(selfAccid, teamId);
    boundTeamId = teamId;
    settleDomain();
}

void IntranetService::dropStaleTeams(const QString &keepTeamId)
{
    if (selfAccid.isEmpty())
        return;
    // Leaving a team stays the user's own act: a stale room team is only no longer the room's.
    const QStringList cardTeams = cardTeamIds(selfAccid);
    // The loop runs over a list returned by value, so removing entries from the registry inside it
    // does not disturb the iteration.
    for (const QString &teamId : intranetTeamIds(selfAccid)) {
        if (teamId == keepTeamId || cardTeams.contains(teamId))
            continue;
        removeIntranetTeamId(selfAccid, teamId);
        forgetTeam(teamId);
    }
}

void IntranetService::forgetTeam(const QString &teamId)
{
    // Pass a copy of the id, not boundTeamId itself: the parameter is a reference, and clearing
    // the member would empty it before the conversation is deleted.
    if (teamId == boundTeamId) {
        boundTeamId.clear();
        networkKey.clear();
    }
    if (!m_im.conversations)
        return;
    m_im.conversations->deleteConversation(teamId, true);
    m_im.conversations->fetchConversationList();
}
