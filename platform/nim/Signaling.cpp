/*
 * Carries out call signalling: inviting an account into a new channel, accepting, rejecting and
 * leaving. Each request gets a planned answer from beginCall, and refuseSignedOut may replace its
 * code. With an IM server a request that may proceed is sent there and the reply goes to the
 * callback; otherwise the channels in the engine's signaling state are changed here. Changes are
 * made inside updateSignalingState, which also gathers what the notices need; after it the
 * caller's answer is handed over, then the notices. An invitation for an account that is not
 * signed in waits in its channel for DeliverOfflineInvitations.
 */
#include "platform/nim/Signaling.h"

#include "platform/nim/QtText.h"
#include "platform/nim/RemoteFrames.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace nim {
namespace {

using NoticePtr = Signaling::SignalingNotifyInfoPtr;
using Notices = std::vector<std::pair<std::string, NoticePtr>>; // by the account they are for

// 32 hex digits, without braces or hyphens.
std::string newId()
{
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

int64_t now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// More than one code can count as sent, so Call tests this list and not just kResSuccess before it
// creates a channel.
bool callSent(int code)
{
    return std::find(std::begin(kResSignalingCallSent), std::end(kResSignalingCallSent), code) !=
           std::end(kResSignalingCallSent);
}

NoticePtr notice(int event, const SignalingChannelInfo &channel, const std::string &from,
                 const std::string &customInfo)
{
    auto n = std::make_shared<SignalingNotifyInfo>();
    n->event_type = event;
    n->channel_info = channel;
    n->from_account_id = from;
    n->custom_info = customInfo;
    n->timestamp = now();
    return n;
}

// Returned through the base pointer; event_type tells the receiver that the invitation's own
// fields are there. The timestamp is the moment the notice is built, so an invitation delivered at
// a later login carries that time, while the channel's create_timestamp keeps the time of the
// call.
NoticePtr inviteNotice(const SignalingChannelInfo &channel, const Engine::Invitation &invitation)
{
    auto n = std::make_shared<SignalingNotifyInfoInvite>();
    n->event_type = kSignalingEventInvite;
    n->channel_info = channel;
    n->from_account_id = invitation.inviter;
    n->custom_info = invitation.customInfo;
    n->timestamp = now();
    n->to_account_id = invitation.invitee;
    n->request_id = invitation.requestId;
    n->nertc_token = invitation.rtcToken;
    return n;
}

// Online notices reach only an account signed in here; the others miss them.
void deliver(const Notices &notices)
{
    Engine &engine = Engine::instance();
    for (const auto &[account, n] : notices) {
        // A negative number means that no other client is signed in as the account.
        const int client = engine.otherClientSignedInAs(account);
        if (client < 0)
            continue;
        // Lasts for one turn of the loop, so each notice is raised as the client it is meant for
        // and the caller's own client is acting again afterwards.
        const ActingClient acting(client);
        engine.notify(Signaling::kOnlineNotifyKey, n);
    }
}

// Being signed out outranks a missing argument, and both replace whatever code was planned. When
// neither applies the plan passes unchanged, including a planned failure.
Answer refuseSignedOut(Answer plan, bool missingArgument)
{
    if (!Engine::instance().clientState().loggedIn)
        plan.code = kResNotLoggedIn;
    else if (missingArgument)
        plan.code = kResParameterError;
    return plan;
}

// For requests whose reply is only a code; the reply's data is dropped. The callback may be empty,
// and calling an empty std::function throws, hence the test.
void remoteOpt(const char *type, const Json::Value &body, const Signaling::OptCallback &cb)
{
    Engine::instance().remoteRequest(type, body, [cb](int code, const Json::Value &) {
        if (cb)
            cb(code);
    });
}

void answerOpt(const Answer &plan, const Signaling::OptCallback &cb)
{
    Engine::instance().answer(plan, [cb](int code) {
        if (cb)
            cb(code);
    });
}

// Takes the acting account's invitation out of its channel (the answer to it); false when there
// is none. On success channel holds the channel's information and, after a join, joinedWith the
// members that were in it already.
bool takeInvitation(const std::string &channelId, const std::string &inviter,
                    const std::string &requestId, bool join, SignalingChannelInfo &channel,
                    std::vector<std::string> &joinedWith)
{
    Engine &engine = Engine::instance();
    const std::string me = engine.clientState().account;
    bool found = false;
    engine.updateSignalingState([&](Engine::SignalingState &channels) {
        auto it = channels.find(channelId);
        if (it == channels.end())
            return;
        auto &invitations = it->second.invitations;
        auto invitation =
            std::find_if(invitations.begin(), invitations.end(), [&](const Engine::Invitation &i) {
                // All three must match, so an account can answer only invitations addressed to
                // itself, and a repeated call from the same inviter is told apart by its request
                // id.
                return i.inviter == inviter && i.invitee == me && i.requestId == requestId;
            });
        if (invitation == invitations.end())
            return;
        // Removing it makes the answer final: a second accept or reject finds nothing and gets
        // kResSignalingUnknown.
        invitations.erase(invitation);
        auto &members = it->second.members;
        // The members are copied before the account is added, so it gets no notice of its own
        // join. With members {a} and b joining, joinedWith is {a} and members become {a, b}. An
        // account already in the channel is not added twice, and joinedWith stays empty.
        if (join && std::find(members.begin(), members.end(), me) == members.end()) {
            joinedWith = members;
            members.push_back(me);
        }
        channel = it->second.info;
        found = true;
    });
    return found;
}

// Answers the acting account's invitation of requestId from inviter in the channel (accept or
// reject, by event): takes it out of the channel and tells the inviter; a join is also told to
// the members.
void answerInvitation(Answer plan, const std::string &channelId, const std::string &inviter,
                      const std::string &requestId, bool join, int event,
                      const std::string &customInfo, const Signaling::OptCallback &cb)
{
    // An empty request id is not refused here; it simply has to match an invitation.
    plan = refuseSignedOut(plan, channelId.empty() || inviter.empty());
    // Only a request that may proceed goes to the server; a refused one falls through and is
    // answered here.
    if (Engine::instance().isRemote() && plan.code == kResSuccess) {
        Json::Value body(Json::objectValue);
        body["channel_id"] = channelId;
        body["account_id"] = inviter;
        body["request_id"] = requestId;
        body["auto_join"] = join;
        body[event == kSignalingEventAccept ? "accept_custom_info" : "custom_info"] = customInfo;
        remoteOpt(event == kSignalingEventAccept ? "sig_accept" : "sig_reject", body, cb);
        return;
    }
    Notices notices;
    SignalingChannelInfo channel;
    std::vector<std::string> joinedWith;
    if (plan.code == kResSuccess) {
        if (takeInvitation(channelId, inviter, requestId, join, channel, joinedWith)) {
            const std::string me = Engine::instance().clientState().account;
            // An inviter who is still in the channel gets two notices after a joining accept: the
            // accept, with the custom information, then the join that goes to each earlier member.
            // A reject leaves joinedWith empty, so only the inviter hears of it.
            notices.emplace_back(inviter, notice(event, channel, me, customInfo));
            for (const std::string &member : joinedWith)
                notices.emplace_back(member, notice(kSignalingEventJoin, channel, me, ""));
        } else {
            plan.code = kResSignalingUnknown;
        }
    }
    answerOpt(plan, cb);
    deliver(notices);
}

} // namespace

void Signaling::RegOnlineNotifyCb(const OnlineNotifyCallback &cb)
{
    Engine::instance().setCallback(kOnlineNotifyKey, cb);
}

void Signaling::RegOfflineNotifyCb(const OfflineNotifyCallback &cb)
{
    Engine::instance().setCallback(kOfflineNotifyKey, cb);
}

// Creates a channel with the caller as its only member and invites one account into it. The
// callback gets the channel's record, or null when the call was not sent or the plan withholds the
// record.
void Signaling::Call(const SignalingCallParam &param, const CallCallback &cb)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_signaling_call",
                                   {{"channel_type", param.channel_type},
                                    {"channel_name", text(param.channel_name)},
                                    {"channel_ext", text(param.channel_ext)},
                                    {"uid", qint64(param.uid)},
                                    {"account_id", text(param.account_id)},
                                    {"request_id", text(param.request_id)},
                                    {"custom_info", text(param.custom_info)},
                                    {"offline_enabled", param.offline_enabled},
                                    {"nertc_channel_name", text(param.nertc_channel_name)},
                                    {"nertc_token_ttl", qint64(param.nertc_token_ttl)},
                                    {"nertc_join_ext", text(param.nertc_join_ext)}});
    // The request id is required because the invitee's answer is matched by it.
    plan = refuseSignedOut(plan, param.account_id.empty() || param.request_id.empty());
    if (engine.isRemote() && plan.code == kResSuccess) {
        Json::Value body(Json::objectValue);
        body["param"] = remote::callParamJson(param);
        engine.remoteRequest("sig_call", body, [cb](int code, const Json::Value &data) {
            std::shared_ptr<SignalingCallResult> made;
            if (code == kResSuccess) {
                made = std::make_shared<SignalingCallResult>();
                made->channel_info = remote::channelFrom(data["channel_info"]);
                made->nertc_token =
                    data["nertc_token"].isString() ? data["nertc_token"].asString() : std::string();
            }
            if (cb)
                cb(code, made);
        });
        return;
    }
    std::shared_ptr<SignalingCallResult> result;
    Notices notices;
    if (callSent(plan.code)) {
        // Counts calls across all clients of the process, from 1, so kept invitations can later be
        // put in the order they were made.
        static std::atomic<uint64_t> sequence{0};
        const std::string me = engine.clientState().account;
        result = std::make_shared<SignalingCallResult>();
        SignalingChannelInfo &info = result->channel_info;
        info.channel_type = param.channel_type;
        info.channel_name = param.channel_name;
        info.channel_id = newId();
        info.channel_ext = param.channel_ext;
        info.creator_id = me;
        info.create_timestamp = now();
        // The caller's token; the invitation below gets one of its own, so the two sides never
        // share one.
        result->nertc_token = newId();

        // Filled by position, so the values must stay in the order of the fields of
        // Engine::Invitation.
        Engine::Invitation invitation{
            me, param.account_id, param.request_id, param.custom_info, newId(), false, ++sequence};
        // Decides what becomes of the invitation. Invitee online: it is stored and the notice goes
        // out now. Offline with offline_enabled: it is stored and marked for a later login.
        // Offline without it: nothing is stored, yet the channel is still made and the call
        // answered as planned.
        const bool online = engine.otherClientSignedInAs(param.account_id) >= 0;
        invitation.offline = !online;
        engine.updateSignalingState([&](Engine::SignalingState &channels) {
            Engine::Channel &channel = channels[info.channel_id];
            channel.info = info;
            channel.members = {me};
            if (online || param.offline_enabled)
                channel.invitations.push_back(invitation);
        });
        if (online)
            notices.emplace_back(param.account_id, inviteNotice(info, invitation));
    }
    // The channel exists even when the plan withholds the record; only the callback's pointer is
    // null then.
    engine.answer(plan, [cb, result, withRecord = !plan.withoutRecord](int code) {
        if (cb)
            cb(code, withRecord ? result : nullptr);
    });
    deliver(notices);
}

// With auto_join the account also becomes a member; without it the invitation is used up and the
// channel's members stay as they are.
void Signaling::Accept(const SignalingAcceptParam &param, const OptCallback &cb)
{
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_signaling_accept",
                                   {{"channel_id", text(param.channel_id)},
                                    {"account_id", text(param.account_id)},
                                    {"request_id", text(param.request_id)},
                                    {"accept_custom_info", text(param.accept_custom_info)},
                                    {"offline_enabled", param.offline_enabled},
                                    {"auto_join", param.auto_join},
                                    {"uid", qint64(param.uid)},
                                    {"join_custom_info", text(param.join_custom_info)},
                                    {"nertc_channel_name", text(param.nertc_channel_name)},
                                    {"nertc_token_ttl", qint64(param.nertc_token_ttl)},
                                    {"nertc_join_ext", text(param.nertc_join_ext)}});
    answerInvitation(plan, param.channel_id, param.account_id, param.request_id, param.auto_join,
                     kSignalingEventAccept, param.accept_custom_info, cb);
}

void Signaling::Reject(const SignalingRejectParam &param, const OptCallback &cb)
{
    Engine &engine = Engine::instance();
    Answer plan =
        engine.beginCall("nim_signaling_reject", {{"channel_id", text(param.channel_id)},
                                                  {"account_id", text(param.account_id)},
                                                  {"request_id", text(param.request_id)},
                                                  {"custom_info", text(param.custom_info)},
                                                  {"offline_enabled", param.offline_enabled}});
    // Never joins, so the channel's members do not change.
    answerInvitation(plan, param.channel_id, param.account_id, param.request_id, false,
                     kSignalingEventReject, param.custom_info, cb);
}

void Signaling::Leave(const SignalingLeaveParam &param, const OptCallback &cb)
{
    Engine &engine = Engine::instance();
    Answer plan =
        engine.beginCall("nim_signaling_leave", {{"channel_id", text(param.channel_id)},
                                                 {"custom_info", text(param.custom_info)},
                                                 {"offline_enabled", param.offline_enabled}});
    plan = refuseSignedOut(plan, param.channel_id.empty());
    if (engine.isRemote() && plan.code == kResSuccess) {
        Json::Value body(Json::objectValue);
        body["channel_id"] = param.channel_id;
        body["custom_info"] = param.custom_info;
        remoteOpt("sig_leave", body, cb);
        return;
    }
    Notices notices;
    if (plan.code == kResSuccess) {
        const std::string me = engine.clientState().account;
        // Stays false for an unknown channel and for one the account is not in; both end as
        // kResSignalingUnknown with no notices.
        bool member = false;
        engine.updateSignalingState([&](Engine::SignalingState &channels) {
            auto it = channels.find(param.channel_id);
            if (it == channels.end())
                return;
            Engine::Channel &channel = it->second;
            auto self = std::find(channel.members.begin(), channel.members.end(), me);
            if (self == channel.members.end())
                return;
            member = true;
            channel.members.erase(self);
            // The inviter leaving before an answer cancels its invitations.
            auto &invitations = channel.invitations;
            // erase returns the next element, so the loop steps forward only past invitations made
            // by others, which stay.
            for (auto i = invitations.begin(); i != invitations.end();) {
                if (i->inviter != me) {
                    ++i;
                    continue;
                }
                // An invitation still marked offline was never shown to its invitee, so it goes
                // without a cancel notice.
                if (!i->offline)
                    notices.emplace_back(i->invitee, notice(kSignalingEventCancelInvite,
                                                            channel.info, me, param.custom_info));
                i = invitations.erase(i);
            }
            for (const std::string &other : channel.members)
                notices.emplace_back(
                    other, notice(kSignalingEventLeave, channel.info, me, param.custom_info));
            // Last, because channel refers into this entry. If a calls b and leaves unanswered,
            // the invitation goes, no member is left and the channel is erased; a late accept by b
            // gets kResSignalingUnknown. Had b joined first, the channel would stay until b leaves
            // too.
            if (channel.members.empty() && invitations.empty())
                channels.erase(it);
        });
        if (!member)
            plan.code = kResSignalingUnknown;
    }
    answerOpt(plan, cb);
    deliver(notices);
}

// Hands the acting account, as one list, the invitations kept while it was away. The client must
// already carry its account, since invitees are compared with it. With none kept, no notice is
// raised.
void Signaling::DeliverOfflineInvitations()
{
    Engine &engine = Engine::instance();
    const std::string me = engine.clientState().account;
    std::vector<std::pair<uint64_t, NoticePtr>> kept;
    engine.updateSignalingState([&](Engine::SignalingState &channels) {
        for (auto &[id, channel] : channels) {
            for (Engine::Invitation &invitation : channel.invitations) {
                if (!invitation.offline || invitation.invitee != me)
                    continue;
                // Cleared so that the next login does not deliver it again, and so that Leave now
                // tells the invitee of a cancel. The invitation itself stays in the channel, where
                // accept or reject will look for it.
                invitation.offline = false;
                kept.emplace_back(invitation.sequence, inviteNotice(channel.info, invitation));
            }
        }
    });
    if (kept.empty())
        return;
    // Channels have random ids, so walking through them does not follow the order of the calls;
    // the sequence puts the oldest invitation first.
    std::sort(kept.begin(), kept.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::list<NoticePtr> list;
    for (const auto &entry : kept)
        list.push_back(entry.second);
    engine.notify(kOfflineNotifyKey, list);
}

} // namespace nim
