/*
 * Turns the server's JSON into the engine's records and back, and hands pushed events to the
 * listeners. The readers check the type of text and number fields, so a missing or mistyped one
 * becomes an empty string, 0 or a stated default and the record is still built. The deliver
 * functions share one path: drop what should not be announced, build the record, bring the
 * engine's state up to date where the event changes it, then notify under the event's key.
 */
#include "platform/nim/RemoteFrames.h"

#include "platform/nim/Engine.h"
#include "platform/nim/SessionFile.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"

#include <json/writer.h>

#include <memory>

namespace nim::remote {
namespace {

// `object` must be an object or null, as jsoncpp's const operator[] takes nothing else; a missing
// key gives null and so an empty string. A number is not converted: 12 reads as "".
std::string str(const Json::Value &object, const char *key)
{
    const Json::Value &v = object[key];
    return v.isString() ? v.asString() : std::string();
}

int64_t int64(const Json::Value &object, const char *key)
{
    const Json::Value &v = object[key];
    return v.isNumeric() ? v.asInt64() : 0;
}

// The fallback also covers a value of the wrong type, so a "3" sent as text gives the fallback,
// not 3.
int int32(const Json::Value &object, const char *key, int fallback = 0)
{
    const Json::Value &v = object[key];
    return v.isNumeric() ? v.asInt() : fallback;
}

std::shared_ptr<SignalingNotifyInfo> noticeFrom(const Json::Value &json)
{
    std::shared_ptr<SignalingNotifyInfo> notice;
    const int event = int32(json, "event_type");
    // The invite's own fields are filled through the derived pointer before it is kept as the base
    // type; event_type then tells a listener whether the object is an invite.
    if (event == kSignalingEventInvite) {
        auto invite = std::make_shared<SignalingNotifyInfoInvite>();
        invite->to_account_id = str(json, "to_account_id");
        invite->request_id = str(json, "request_id");
        invite->nertc_token = str(json, "nertc_token");
        notice = invite;
    } else {
        notice = std::make_shared<SignalingNotifyInfo>();
    }
    notice->event_type = event;
    notice->channel_info = channelFrom(json["channel_info"]);
    notice->from_account_id = str(json, "from_account_id");
    notice->custom_info = str(json, "custom_info");
    notice->timestamp = int64(json, "timestamp");
    return notice;
}

// The server echoes what one device of an account did to all of the account's devices.
bool fromThisDevice(const Json::Value &push)
{
    // An empty device never counts as this one, so a push that names none is delivered even while
    // the client's own device is empty.
    const std::string device = str(push, "device");
    return !device.empty() && device == Engine::instance().clientState().device;
}

bool logHas(const IMMessage &message)
{
    bool found = false;
    Engine::instance().updateLogState([&](Engine::LogState &s) {
        for (const IMMessage &m : s.messages) {
            if (m.client_msg_id == message.client_msg_id && m.from_id == message.from_id) {
                found = true;
                // This leaves only the lambda; `found` carries the result out.
                return;
            }
        }
    });
    return found;
}

} // namespace

std::string compact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// server_msg_id is not written although messageFrom reads it, so a message that goes through both
// comes back with 0 there.
Json::Value messageJson(const IMMessage &message)
{
    Json::Value v(Json::objectValue);
    v["to_type"] = message.to_type;
    v["to_accid"] = message.to_accid;
    v["from_id"] = message.from_id;
    v["time"] = Json::Int64(message.time);
    v["msg_type"] = message.msg_type;
    v["msg_body"] = message.msg_body;
    v["msg_attach"] = message.msg_attach;
    v["client_msg_id"] = message.client_msg_id;
    if (!message.server_ext.isNull())
        v["server_ext"] = message.server_ext;
    return v;
}

IMMessage messageFrom(const Json::Value &json)
{
    IMMessage m;
    m.to_type = int32(json, "to_type", kSessionTypeP2P);
    m.to_accid = str(json, "to_accid");
    m.from_id = str(json, "from_id");
    m.time = int64(json, "time");
    m.msg_type = int32(json, "msg_type", kMessageTypeText);
    m.msg_body = str(json, "msg_body");
    m.msg_attach = str(json, "msg_attach");
    m.client_msg_id = str(json, "client_msg_id");
    m.server_msg_id = int64(json, "server_msg_id");
    // Taken as it is, whatever its type; when missing it is null, and messageJson then leaves the
    // key out.
    m.server_ext = json["server_ext"];
    return m;
}

UserNameCard cardFrom(const Json::Value &json)
{
    UserNameCard card;
    card.accid = str(json, "accid");
    card.name = str(json, "name");
    card.icon_url = str(json, "icon_url");
    card.signature = str(json, "signature");
    card.gender = int32(json, "gender");
    return card;
}

// Only fields marked as set are sent beside the accid, so a change of signature alone gives accid
// and signature. A name marked and empty is sent as "", which differs from no name key at all.
Json::Value cardChangeJson(const UserNameCard &card)
{
    Json::Value v(Json::objectValue);
    v["accid"] = card.accid;
    if (card.ExistsField(UserNameCard::kName))
        v["name"] = card.name;
    if (card.ExistsField(UserNameCard::kIconUrl))
        v["icon_url"] = card.icon_url;
    if (card.ExistsField(UserNameCard::kSignature))
        v["signature"] = card.signature;
    if (card.ExistsField(UserNameCard::kGender))
        v["gender"] = card.gender;
    return v;
}

SignalingChannelInfo channelFrom(const Json::Value &json)
{
    SignalingChannelInfo info;
    info.channel_type = int32(json, "channel_type", kSignalingChannelTypeAudio);
    info.channel_name = str(json, "channel_name");
    info.channel_id = str(json, "channel_id");
    info.channel_ext = str(json, "channel_ext");
    info.creator_id = str(json, "creator_id");
    info.create_timestamp = int64(json, "create_timestamp");
    return info;
}

Json::Value callParamJson(const SignalingCallParam &param)
{
    Json::Value v(Json::objectValue);
    v["channel_type"] = param.channel_type;
    v["channel_name"] = param.channel_name;
    v["channel_ext"] = param.channel_ext;
    v["uid"] = Json::Int64(param.uid);
    v["account_id"] = param.account_id;
    v["request_id"] = param.request_id;
    v["custom_info"] = param.custom_info;
    v["offline_enabled"] = param.offline_enabled;
    v["nertc_channel_name"] = param.nertc_channel_name;
    v["nertc_token_ttl"] = Json::Int64(param.nertc_token_ttl);
    v["nertc_join_ext"] = param.nertc_join_ext;
    return v;
}

void deliverMessage(const Json::Value &push)
{
    const IMMessage message = messageFrom(push["msg"]);
    // This device's own message comes back too; after a restart that lost it, the log lacks it
    // and it is handed on like one sent from another device.
    if (message.client_msg_id.empty() || logHas(message))
        return;
    // The card is optional; one without an accid names no account and is not kept. It is handed
    // over ahead of the notice, so listeners run after that.
    const Json::Value &card = push["from_card"];
    if (card.isObject() && !str(card, "accid").empty())
        User::KeepNameCard(cardFrom(card));
    Engine &engine = Engine::instance();
    engine.recordMessage(message, true);
    engine.notify(Talk::kReceiveKey, message);
    sessionfile::saveSoon();
}

void deliverRecall(const Json::Value &notice)
{
    if (fromThisDevice(notice))
        return;
    RecallMsgNotify recall;
    recall.operator_id = str(notice, "operator_id");
    recall.from_id = str(notice, "from_id");
    recall.to_id = str(notice, "to_id");
    recall.msg_id = str(notice, "msg_id");
    recall.from_nick = str(notice, "from_nick");
    recall.session_type = int32(notice, "session_type");
    Engine &engine = Engine::instance();
    // A refused notice reaches no one: the message it names stays.
    if (!engine.forgetRecalled(recall))
        return;
    engine.notify(Talk::kRecallKey, int(kResSuccess), std::list<RecallMsgNotify>{recall});
}

void deliverTeamEvent(const Json::Value &event)
{
    if (fromThisDevice(event))
        return;
    TeamEvent notice;
    notice.res_code = kResSuccess;
    notice.notification_id = int32(event, "notification_id");
    notice.team_id = str(event, "tid");
    notice.team_info = event["info"];
    notice.member_property = event["member_property"];
    Engine &engine = Engine::instance();
    // Without team info or an id the stored teams are left alone, but the event is still
    // announced.
    if (notice.team_info.isObject() && !notice.team_id.empty()) {
        engine.updateTeamState([&](Engine::TeamState &teams) {
            // operator[] creates the entry for a team not yet known. The info is replaced whole,
            // not merged, so a key the event lacks is gone afterwards.
            Engine::StoredTeam &team = teams[notice.team_id];
            team.info = notice.team_info;
            team.local = true;
        });
    }
    engine.notify(Team::kTeamEventKey, notice);
}

void deliverSignal(const Json::Value &notice)
{
    // Anything but an object is dropped; a null would otherwise reach listeners as a blank notice
    // with event type 0.
    if (notice.isObject())
        Engine::instance().notify(Signaling::kOnlineNotifyKey, noticeFrom(notice));
}

void deliverOfflineSignals(const Json::Value &notices)
{
    // No notices means no call to the listeners; otherwise they get one notification with the
    // whole list in the server's order.
    if (!notices.isArray() || notices.empty())
        return;
    std::list<Signaling::SignalingNotifyInfoPtr> list;
    for (const Json::Value &notice : notices)
        list.push_back(noticeFrom(notice));
    Engine::instance().notify(Signaling::kOfflineNotifyKey, list);
}

} // namespace nim::remote
