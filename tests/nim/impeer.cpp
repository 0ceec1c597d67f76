// One engine client of our IM layer in a process of its own, driven by JSON lines on stdin and
// telling what it hears as JSON lines on stdout. Commands ("cmd"): login (url, account, token,
// dir), send (to, to_type, id, body, type, attach, path: the local file of a picture, voice clip or
// file), recall (id), call (to, request), accept
// (channel, from, request), leave (channel), team_nick (tid, nick), logout, drop, quit.
// Events ("ev"): login, ack, msg, recall, signal, offline_signal, team, disconnect, relogin,
// kicked, done (a command's answer).
#include "platform/nim/Client.h"
#include "platform/nim/Signaling.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSocketNotifier>

#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

namespace {

// Keeps each line whole if callbacks on different threads emit at once.
QMutex outMutex;

// Compact JSON escapes line breaks inside strings, so the newline added here is the only one and
// marks the end of the event. The flush is needed because stdout to a pipe is block-buffered: the
// reader would otherwise wait for an event still held here.
void emitEvent(const QJsonObject &event)
{
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    QMutexLocker lock(&outMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// A missing key or a value that is not a string gives an empty string, so a command may omit
// fields it does not use.
std::string s(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString().toStdString();
}

// The fixed fields go in after the extra ones and win over equal keys. With code 200 and channel
// "c1", a call is answered by {"channel":"c1","cmd":"call","code":200,"ev":"done"}.
void done(const QString &cmd, int code, const QJsonObject &extra = {})
{
    QJsonObject event = extra;
    event.insert("ev", "done");
    event.insert("cmd", cmd);
    event.insert("code", code);
    emitEvent(event);
}

// Messages by client id. A recall command carries just the id, while RecallMsg takes the whole
// message; sending again under the same id replaces the entry.
std::map<std::string, nim::IMMessage> sentMessages;

void registerCallbacks()
{
    nim::Talk::RegReceiveCb([](const nim::IMMessage &m) {
        emitEvent({{"ev", "msg"},
                   {"from", q(m.from_id)},
                   {"to", q(m.to_accid)},
                   {"to_type", m.to_type},
                   {"type", m.msg_type},
                   {"body", q(m.msg_body)},
                   {"attach", q(m.msg_attach)},
                   {"id", q(m.client_msg_id)},
                   {"server_id", qint64(m.server_msg_id)},
                   {"card", q(nim::testing::nameCard(m.from_id).name)}});
    });
    nim::Talk::RegSendMsgCb([](const nim::SendMessageArc &arc) {
        emitEvent({{"ev", "ack"}, {"id", q(arc.msg_id)}, {"code", arc.rescode}});
    });
    // A batch becomes one event per message, so the reader never has to unpack a list.
    nim::Talk::RegRecallMsgsCallback([](int, const std::list<nim::RecallMsgNotify> &notices) {
        for (const nim::RecallMsgNotify &n : notices)
            emitEvent({{"ev", "recall"}, {"id", q(n.msg_id)}, {"from", q(n.from_id)}});
    });
    nim::Signaling::RegOnlineNotifyCb([](const std::shared_ptr<nim::SignalingNotifyInfo> &n) {
        emitEvent({{"ev", "signal"},
                   {"event", n->event_type},
                   {"from", q(n->from_account_id)},
                   {"channel", q(n->channel_info.channel_id)}});
    });
    nim::Signaling::RegOfflineNotifyCb(
        [](const std::list<std::shared_ptr<nim::SignalingNotifyInfo>> &notices) {
            for (const auto &n : notices)
                emitEvent({{"ev", "offline_signal"},
                           {"event", n->event_type},
                           {"from", q(n->from_account_id)},
                           {"channel", q(n->channel_info.channel_id)}});
        });
    // Reading an absent member of a const Json::Value gives null, and null as a string is empty,
    // so a notification without a name or nick still yields a complete event.
    nim::Team::RegTeamEventCb([](const nim::TeamEvent &e) {
        emitEvent({{"ev", "team"},
                   {"notification", e.notification_id},
                   {"tid", q(e.team_id)},
                   {"name", q(e.team_info["name"].asString())},
                   {"accid", q(e.member_property["accid"].asString())},
                   {"nick", q(e.member_property["nick"].asString())}});
    });
    nim::Client::RegDisconnectCb([] { emitEvent({{"ev", "disconnect"}}); });
    nim::Client::RegReloginCb([](const nim::LoginRes &res) {
        emitEvent({{"ev", "relogin"}, {"code", res.res_code}});
    });
    nim::Client::RegKickoutCb([](const nim::KickoutRes &res) {
        emitEvent({{"ev", "kicked"}, {"reason", res.kick_reason}});
    });
}

// A failed Init is reported as a login event with code -1, so the test waits for the same event
// either way. Callbacks are registered after Init and before Login, so that what arrives right
// after login is already heard.
void login(const QJsonObject &c)
{
    nim::SDKConfig config;
    config.server_address = s(c, "url");
    if (!nim::Client::Init("key", s(c, "dir"), "", config)) {
        emitEvent({{"ev", "login"}, {"code", -1}});
        return;
    }
    registerCallbacks();
    nim::Client::Login("key", s(c, "account"), s(c, "token"), [](const nim::LoginRes &res) {
        emitEvent({{"ev", "login"}, {"code", res.res_code}});
    });
}

// There is no "done" for this command; the ack event with the same id reports the outcome. Numbers
// left out of the command become 0.
void sendMessage(const QJsonObject &c)
{
    nim::IMMessage m;
    m.to_accid = s(c, "to");
    m.to_type = c.value("to_type").toInt();
    m.client_msg_id = s(c, "id");
    m.msg_body = s(c, "body");
    m.msg_type = c.value("type").toInt();
    m.msg_attach = s(c, "attach");
    m.local_res_path = s(c, "path");
    // Stored before sending, so a recall that follows at once finds it.
    sentMessages[m.client_msg_id] = m;
    nim::Talk::SendMsg(m);
}

void recall(const QJsonObject &c)
{
    const nim::IMMessage m = sentMessages[s(c, "id")];
    nim::Talk::RecallMsg(
        m, "", [](int code, const std::list<nim::RecallMsgNotify> &) { done("recall", code); });
}

void call(const QJsonObject &c)
{
    nim::SignalingCallParam param;
    param.account_id = s(c, "to");
    param.request_id = s(c, "request");
    nim::Signaling::Call(param, [](int code, const auto &result) {
        // A call may end without a result; the channel is then an empty string and the code tells
        // why.
        done("call", code, {{"channel", result ? q(result->channel_info.channel_id) : QString()}});
    });
}

void accept(const QJsonObject &c)
{
    nim::SignalingAcceptParam param;
    param.channel_id = s(c, "channel");
    param.account_id = s(c, "from");
    param.request_id = s(c, "request");
    // Accepting also joins the channel, which is why there is no separate join command.
    param.auto_join = true;
    nim::Signaling::Accept(param, [](int code) { done("accept", code); });
}

void leave(const QJsonObject &c)
{
    nim::SignalingLeaveParam param;
    param.channel_id = s(c, "channel");
    nim::Signaling::Leave(param, [](int code) { done("leave", code); });
}

void teamNick(const QJsonObject &c)
{
    Json::Value property(Json::objectValue);
    property["tid"] = s(c, "tid");
    property["nick"] = s(c, "nick");
    nim::Team::UpdateMyPropertyAsync(
        property, [](const nim::TeamEvent &e) { done("team_nick", e.res_code); });
}

// Most commands merely start work here, and their answers come later from callbacks. Login has to
// come first, since it initialises the client and registers the callbacks. An unknown command is
// ignored without an answer.
void run(const QJsonObject &c)
{
    const QString cmd = c.value("cmd").toString();
    if (cmd == "login")
        login(c);
    else if (cmd == "send")
        sendMessage(c);
    else if (cmd == "recall")
        recall(c);
    else if (cmd == "call")
        call(c);
    else if (cmd == "accept")
        accept(c);
    else if (cmd == "leave")
        leave(c);
    else if (cmd == "team_nick")
        teamNick(c);
    else if (cmd == "logout")
        nim::Client::Logout(nim::kLogoutChangeAccount, [](int code) { done("logout", code); });
    else if (cmd == "drop")
        nim::testing::dropServerLink();
    else if (cmd == "quit")
        QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Bytes of a command whose newline has not arrived yet, kept between reads.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        // Reads the descriptor directly: stdio could buffer input ahead, and the notifier would
        // not fire for bytes already taken. One read per activation is enough, as the notifier
        // fires again while data remains.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The test went away: so does its peer.
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        // One read may hold several commands or part of one. If "A\nB" arrives and then "\n", the
        // first read runs A and keeps B, and the second runs B. A line that is not a JSON object
        // becomes an empty object, which run() ignores.
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QJsonObject command = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            run(command);
        }
    });
    // Tells the test that the process is up and listening for commands.
    emitEvent({{"ev", "ready"}});
    const int code = app.exec();
    // Resets the client layer once the event loop has ended but while the application object still
    // exists.
    nim::testing::reset();
    return code;
}
