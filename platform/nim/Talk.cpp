/*
 * Sends and recalls talk messages, and turns messages and attachments into JSON text and back. A
 * send is recorded with the engine, gets its missing time and sender, and then takes one of three
 * routes: an answer from the engine itself, a request to the IM server, or a file upload followed
 * by that request. Each route ends in deliverAck, which logs a successful message, passes it to
 * another client signed in here, calls the registered acknowledgement and schedules a save. A
 * recall looks its message up in the same log and is refused when it is not there. Log, callbacks
 * and login state belong to Engine.
 */
#include "platform/nim/Talk.h"

#include "platform/nim/MediaUpload.h"
#include "platform/nim/QtText.h"
#include "platform/nim/RemoteFrames.h"
#include "platform/nim/RemoteLink.h"
#include "platform/nim/SessionFile.h"

#include <QDateTime>
#include <QString>

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>

namespace nim {
namespace {

std::string compact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Accepts only a JSON object; out is assigned after the checks, so it keeps its old value when
// false is returned.
bool parseObject(const std::string &json, Json::Value &out)
{
    if (json.empty())
        return false;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    Json::Value value;
    if (!reader->parse(json.data(), json.data() + json.size(), &value, &errors) ||
        !value.isObject())
        return false;
    out = value;
    return true;
}

// Readers that never throw: a key of another type reads as empty or 0.
std::string str(const Json::Value &obj, const char *key)
{
    // A missing key reads as null here, which is not a string and so gives the empty result. obj
    // itself must be an object or null, since jsoncpp does not allow key lookup on other types.
    const Json::Value &v = obj[key];
    return v.isString() ? v.asString() : std::string();
}

int64_t int64(const Json::Value &obj, const char *key, int64_t fallback = 0)
{
    const Json::Value &v = obj[key];
    // isIntegral also accepts a whole number written as a real: 5.0 reads as 5, while 5.5 gives
    // the fallback.
    return v.isIntegral() ? v.asInt64() : fallback;
}

int int32(const Json::Value &obj, const char *key, int fallback = 0)
{
    const Json::Value &v = obj[key];
    // isInt checks the range too, so 3000000000 gives the fallback instead of a wrapped number.
    return v.isInt() ? v.asInt() : fallback;
}

double real(const Json::Value &obj, const char *key)
{
    const Json::Value &v = obj[key];
    return v.isNumeric() ? v.asDouble() : 0.0;
}

// Leaves out empty texts and a size of 0; readFileKeys turns the missing keys back into the same
// empty values.
void writeFileKeys(const IMFile &file, Json::Value &attach)
{
    auto put = [&attach](const char *key, const std::string &value) {
        if (!value.empty())
            attach[key] = value;
    };
    put("name", file.name);
    put("ext", file.ext);
    put("md5", file.md5);
    put("url", file.url);
    put("upload_tag", file.upload_tag);
    if (file.size > 0)
        attach["size"] = Json::Int64(file.size);
}

void readFileKeys(const Json::Value &attach, IMFile &file)
{
    file.name = str(attach, "name");
    file.ext = str(attach, "ext");
    file.md5 = str(attach, "md5");
    file.url = str(attach, "url");
    file.upload_tag = str(attach, "upload_tag");
    file.size = int64(attach, "size");
}

// Senders choose their ids: a message of the log is its sender's id toward its receiver.
bool hasMessage(const Engine::MessageLog &log, const std::string &clientId, const std::string &from,
                const std::string &to)
{
    return std::any_of(log.cbegin(), log.cend(), [&](const IMMessage &m) {
        return m.client_msg_id == clientId && m.from_id == from && m.to_accid == to;
    });
}

// A one-to-one message to an account signed in here as another client reaches it as a received
// message.
void deliverToOtherClient(const IMMessage &msg)
{
    // Only in-process delivery happens here; with a remote engine the function returns without
    // touching the log.
    Engine &engine = Engine::instance();
    if (msg.to_type != kSessionTypeP2P || engine.isRemote())
        return;
    const int client = engine.otherClientSignedInAs(msg.to_accid);
    if (client < 0)
        return;
    // Makes the receiver's client the acting one until the function ends, so the recording, the
    // notice and the save below must stay after this line.
    const ActingClient acting(client);
    engine.recordMessage(msg, true);
    engine.notify(Talk::kReceiveKey, msg);
    sessionfile::saveSoon();
}

// Common end of a send: on success it logs the message, then hands it to another client, then
// acknowledges it. A failure is acknowledged too but leaves the log alone.
void deliverAck(const IMMessage &msg, int code)
{
    Engine &engine = Engine::instance();
    bool recorded = false;
    if (code == kResSuccess) {
        bool known = false;
        // The lookup runs inside the engine's log access; known is read only after the call has
        // returned.
        engine.updateLogState([&](Engine::LogState &s) {
            known = hasMessage(s.messages, msg.client_msg_id, msg.from_id, msg.to_accid);
        });
        // An answer that comes twice must not log the message twice.
        if (!known) {
            // False marks the sender's own message; deliverToOtherClient records the receiver's
            // copy with true.
            engine.recordMessage(msg, false);
            recorded = true;
            deliverToOtherClient(msg);
        }
    }
    // The callback is looked up when the answer arrives, not when the message was sent. Neither a
    // missing registration nor an empty function is called.
    auto cb = engine.callback(Talk::kSendAckKey);
    if (cb && *cb) {
        SendMessageArc arc;
        arc.talk_id = msg.to_accid;
        arc.msg_id = msg.client_msg_id;
        arc.rescode = code;
        arc.msg_timetag = msg.time;
        (*cb)(arc);
    }
    if (recorded)
        sessionfile::saveSoon();
}

// Client mode: the message goes to the IM server; its answer is the acknowledgement.
void sendToServer(const IMMessage &sent, Answer plan)
{
    Json::Value body(Json::objectValue);
    body["msg"] = remote::messageJson(sent);
    // A frame the server would refuse is refused here, before it could block the queue.
    if (remote::compact(body).size() + 256 > size_t(RemoteLink::kMaxFrameBytes)) {
        // The refusal still goes through engine.answer, so the sender gets an acknowledgement as
        // for other failures, and no request is made.
        plan.code = kResParameterError;
        Engine::instance().answer(plan, [sent](int code) { deliverAck(sent, code); });
        return;
    }
    Engine::instance().remoteRequest("send", body, [sent](int code, const Json::Value &data) {
        // Works on a copy so that the id given by the server is what deliverAck logs. An answer
        // without a whole-number id leaves the id the message came with.
        IMMessage stored = sent;
        if (data["server_msg_id"].isIntegral())
            stored.server_msg_id = data["server_msg_id"].asInt64();
        deliverAck(stored, code);
    });
}

} // namespace

void Talk::RegSendMsgCb(const SendMsgAckCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kSendAckKey, cb);
}

void Talk::RegReceiveCb(const ReceiveMsgCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kReceiveKey, cb);
}

void Talk::RegRecallMsgsCallback(const RecallMsgsCallback &cb, const std::string &json_extension)
{
    Engine::instance().setCallback(kRecallKey, cb);
}

// The code is settled before a route is chosen. A missing login takes precedence over a missing
// message id or receiver, and both replace a planned code; otherwise the planned code stands.
void Talk::SendMsg(const IMMessage &msg, const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    // Comes before the checks, so refused sends are recorded as well, with the values the caller
    // passed and not the ones filled in below.
    Answer plan = engine.beginCall(
        "nim_talk_send_msg",
        {{"client_msg_id", text(msg.client_msg_id)},
         {"from_id", text(msg.from_id)},
         {"to_accid", text(msg.to_accid)},
         {"to_type", msg.to_type},
         {"msg_type", msg.msg_type},
         {"msg_body", text(msg.msg_body)},
         {"msg_attach", text(msg.msg_attach)},
         {"local_res_path", text(msg.local_res_path)},
         {"server_ext", msg.server_ext.isNull() ? QString() : text(compact(msg.server_ext))},
         {"time", qint64(msg.time)}});
    // One copy of the state serves the login check, the default sender and the choice of route, so
    // the three agree.
    const Engine::ClientState state = engine.clientState();
    if (!state.loggedIn)
        plan.code = kResNotLoggedIn;
    else if (msg.client_msg_id.empty() || msg.to_accid.empty())
        plan.code = kResParameterError;
    IMMessage sent = msg;
    // A time of 0 means unset. It is filled once, before the routes part, so the log entry and the
    // acknowledgement carry the same time.
    if (sent.time == 0)
        sent.time = QDateTime::currentMSecsSinceEpoch();
    if (sent.from_id.empty())
        sent.from_id = state.account;
    // A refused send is answered here even when a server is set, so a planned failure causes no
    // upload and no request.
    if (state.server.empty() || plan.code != kResSuccess) {
        engine.answer(plan, [sent](int code) { deliverAck(sent, code); });
        return;
    }
    if (!MediaUpload::needed(sent)) {
        sendToServer(sent, plan);
        return;
    }
    // The receivers get the file from the server's store: it goes up before the message.
    engine.remoteUpload(sent, [plan](int code, const IMMessage &uploaded) {
        // A failed upload ends the send with the upload's code; the message itself does not go
        // out.
        if (code == kResSuccess)
            sendToServer(uploaded, plan);
        else
            deliverAck(uploaded, code);
    });
}

void Talk::SendMsg(const std::string &json_msg, const std::string &json_extension)
{
    IMMessage msg;
    // The result needs no check: text that does not parse leaves the message without id and
    // receiver, and the other overload then refuses it.
    MessageFromJson(json_msg, msg);
    SendMsg(msg, json_extension);
}

// Recalls only a message the log knows by its id, sender and receiver. The notice is prepared
// before the answer, and both routes end in the same finish function.
void Talk::RecallMsg(const IMMessage &msg, const std::string &notify, const RecallMsgsCallback &cb,
                     const std::string &json_extension)
{
    Engine &engine = Engine::instance();
    Answer plan =
        engine.beginCall("nim_talk_recall_msg", {{"client_msg_id", text(msg.client_msg_id)},
                                                 {"from_id", text(msg.from_id)},
                                                 {"to_accid", text(msg.to_accid)},
                                                 {"to_type", msg.to_type},
                                                 {"time", qint64(msg.time)},
                                                 {"notify", text(notify)}});
    const Engine::ClientState state = engine.clientState();
    // A message sent without a sender was logged as the account's, as SendMsg sends it.
    const std::string from = msg.from_id.empty() ? state.account : msg.from_id;
    bool known = false;
    engine.updateLogState([&](Engine::LogState &s) {
        known = hasMessage(s.messages, msg.client_msg_id, from, msg.to_accid);
    });
    if (!state.loggedIn)
        plan.code = kResNotLoggedIn;
    else if (!known)
        plan.code = kResParameterError;
    RecallMsgNotify notice;
    // The operator is the signed-in account, which is kept apart from the sender of the message.
    notice.operator_id = state.account;
    notice.from_id = from;
    notice.to_id = msg.to_accid;
    notice.msg_id = msg.client_msg_id;
    notice.session_type = msg.to_type;
    // The message is forgotten only when a success arrives. If forgetRecalled returns false, cb
    // gets the success code with an empty list.
    auto finish = [notice, cb](int code) {
        std::list<RecallMsgNotify> notices;
        if (code == kResSuccess && Engine::instance().forgetRecalled(notice))
            notices.push_back(notice);
        if (cb)
            cb(code, notices);
    };
    if (state.server.empty() || plan.code != kResSuccess) {
        engine.answer(plan, finish);
        return;
    }
    Json::Value body(Json::objectValue);
    body["msg_id"] = msg.client_msg_id;
    body["notify"] = notify;
    engine.remoteRequest("recall", body, [finish](int code, const Json::Value &) { finish(code); });
}

// Only builds text. No sender is set, so SendMsg fills in the signed-in account when this text is
// sent.
std::string Talk::CreateTipMessage(const std::string &receiver_id, int session_type,
                                   const std::string &client_msg_id, const std::string &body,
                                   int64_t timetag)
{
    IMMessage msg;
    msg.to_accid = receiver_id;
    msg.to_type = session_type;
    msg.client_msg_id = client_msg_id;
    msg.msg_body = body;
    msg.msg_type = kMessageTypeTips;
    msg.time = timetag;
    return MessageToJson(msg);
}

// Width and height are written even when 0, unlike the file keys. A 640 by 480 image with only the
// name "a" gives {"h":480,"name":"a","w":640}.
std::string Talk::CreateImageAttach(const IMImage &image)
{
    Json::Value attach(Json::objectValue);
    writeFileKeys(image, attach);
    attach["w"] = image.width;
    attach["h"] = image.height;
    return compact(attach);
}

std::string Talk::CreateAudioAttach(const IMAudio &audio)
{
    Json::Value attach(Json::objectValue);
    writeFileKeys(audio, attach);
    attach["dur"] = audio.duration;
    return compact(attach);
}

// The duration is checked after the file keys were read, so audio may be partly filled when this
// returns false; use it only on true.
bool Talk::ParseAudioMessageAttach(const IMMessage &msg, IMAudio &audio)
{
    Json::Value attach;
    if (msg.msg_type != kMessageTypeAudio || !parseObject(msg.msg_attach, attach))
        return false;
    readFileKeys(attach, audio);
    if (!attach["dur"].isInt())
        return false;
    audio.duration = attach["dur"].asInt();
    return true;
}

// Does not look at the message type, so it also reads the file keys of picture and voice
// attachments.
bool Talk::ParseFileMessageAttach(const IMMessage &msg, IMFile &file)
{
    Json::Value attach;
    if (!parseObject(msg.msg_attach, attach))
        return false;
    readFileKeys(attach, file);
    return true;
}

// A coordinate that is missing or not a number reads as 0.0 and does not make the call fail; whole
// numbers are accepted.
bool Talk::ParseLocationMessageAttach(const IMMessage &msg, IMLocation &location)
{
    Json::Value attach;
    if (msg.msg_type != kMessageTypeLocation || !parseObject(msg.msg_attach, attach))
        return false;
    location.title = str(attach, "title");
    location.latitude = real(attach, "lat");
    location.longitude = real(attach, "lng");
    return true;
}

// Writes each field even when empty, except server_ext, which is nested as a JSON value and left
// out when null.
std::string Talk::MessageToJson(const IMMessage &msg)
{
    Json::Value v(Json::objectValue);
    v["to_type"] = msg.to_type;
    v["to_accid"] = msg.to_accid;
    v["from_id"] = msg.from_id;
    v["time"] = Json::Int64(msg.time);
    v["msg_type"] = msg.msg_type;
    v["msg_body"] = msg.msg_body;
    v["msg_attach"] = msg.msg_attach;
    v["client_msg_id"] = msg.client_msg_id;
    v["server_msg_id"] = Json::Int64(msg.server_msg_id);
    v["local_res_path"] = msg.local_res_path;
    if (!msg.server_ext.isNull())
        v["server_ext"] = msg.server_ext;
    return compact(v);
}

// Leaves msg untouched when the text is not a JSON object. Otherwise each field is overwritten: a
// missing type becomes a one-to-one text message, other missing keys become empty, 0 or null.
bool Talk::MessageFromJson(const std::string &json, IMMessage &msg)
{
    Json::Value v;
    if (!parseObject(json, v))
        return false;
    msg.to_type = int32(v, "to_type", kSessionTypeP2P);
    msg.to_accid = str(v, "to_accid");
    msg.from_id = str(v, "from_id");
    msg.time = int64(v, "time");
    msg.msg_type = int32(v, "msg_type", kMessageTypeText);
    msg.msg_body = str(v, "msg_body");
    msg.msg_attach = str(v, "msg_attach");
    msg.client_msg_id = str(v, "client_msg_id");
    msg.server_msg_id = int64(v, "server_msg_id");
    msg.local_res_path = str(v, "local_res_path");
    msg.server_ext = v["server_ext"];
    return true;
}

} // namespace nim
