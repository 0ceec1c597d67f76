#pragma once

#include <json/value.h>

#include <cstdint>
#include <list>
#include <string>

// Records and constants of our IM layer. Text is UTF-8 throughout.
namespace nim {

// Result codes. Callers compare with kResSuccess; every other value is a failure.
constexpr int kResSuccess = 200;
constexpr int kResLoginFailed = 302;
constexpr int kResParameterError = 414;
constexpr int kResTeamAlreadyIn = 809;
// Our engine's own code for an operation made before Client::Init or after Client::Cleanup.
constexpr int kResNotInitialized = 10000;
// Our engine's own code for a talk or log operation made while not logged in.
constexpr int kResNotLoggedIn = 10001;
// Our engine's own code for a request refused because 10,000 are already waiting for the server.
constexpr int kResQueueFull = 10003;
// Our engine's own code for a picture, voice clip or file above the IM server's 20 MiB cap.
constexpr int kResFileTooLarge = 10004;
// No answer from the IM server in time, or it could not be reached at login.
constexpr int kResTimeout = 408;
constexpr int kResNetworkError = 415;

enum SessionType { kSessionTypeP2P = 0, kSessionTypeTeam = 1 };

enum MessageType {
    kMessageTypeText = 0,
    kMessageTypeImage = 1,
    kMessageTypeAudio = 2,
    kMessageTypeVideo = 3,
    kMessageTypeLocation = 4,
    kMessageTypeNotification = 5,
    kMessageTypeFile = 6,
    kMessageTypeTips = 10,
    kMessageTypeCustom = 100,
};

enum LogoutType { kLogoutExit = 0, kLogoutChangeAccount = 1, kLogoutRelogin = 2 };

// Engine settings given to Client::Init.
struct SDKConfig
{
    static constexpr int kDefaultLogLevel = 5;
    int sdk_log_level = kDefaultLogLevel;
    // The IM server ("ws://host:port/path"); empty keeps every account inside this process.
    std::string server_address;
};

struct LoginRes
{
    int res_code = 0;
    bool relogin = false;
    bool retrying = false;
    int login_step = 0;
};

struct KickoutRes
{
    int kick_reason = 0;
};

struct MultiSpotLoginRes
{
    int notify_type = 0;
};

// One message, named by the keys of its JSON form.
struct IMMessage
{
    int to_type = kSessionTypeP2P;   // "to_type"
    std::string to_accid;            // "to_accid"
    std::string from_id;             // "from_id"
    int64_t time = 0;                // "time", ms since the epoch
    int msg_type = kMessageTypeText; // "msg_type"
    std::string msg_body;            // "msg_body"
    std::string msg_attach;          // "msg_attach", JSON text
    std::string client_msg_id;       // "client_msg_id"
    int64_t server_msg_id = 0;       // "server_msg_id"
    std::string local_res_path;      // "local_res_path"
    Json::Value server_ext;          // "server_ext", parsed
};

// Attachments as the talk writers and readers see them. Writers put a text key only when it is
// not empty and "size" only when above 0; an image's "w" and "h" are always written.
struct IMFile
{
    std::string name;
    std::string ext;
    std::string md5;
    std::string url;
    std::string upload_tag;
    int64_t size = 0;
};

struct IMImage : IMFile
{
    int width = 0;
    int height = 0;
};

struct IMAudio : IMFile
{
    int duration = 0; // "dur"
};

struct IMLocation
{
    std::string title;
    double latitude = 0;
    double longitude = 0;
};

struct SendMessageArc
{
    std::string talk_id;
    std::string msg_id; // client id of the sent message
    int rescode = 0;
    int64_t msg_timetag = 0;
};

struct RecallMsgNotify
{
    std::string operator_id;
    std::string from_id;
    std::string to_id;
    std::string msg_id;
    std::string from_nick;
    int session_type = kSessionTypeP2P;
};

struct SessionData
{
    std::string id;
    int type = kSessionTypeP2P;
    int unread_count = 0;
    int64_t msg_timetag = 0;
    int msg_type = kMessageTypeText;
    std::string msg_content;
    bool stick_top = false;
    bool mute = false; // no notices for this session
};
using SessionDataList = std::list<SessionData>;

// A team member's "type".
enum TeamMemberType { kTeamMemberOrdinary = 0, kTeamMemberManager = 1, kTeamMemberOwner = 2 };

struct TeamEvent
{
    int res_code = 0;
    int notification_id = 0;
    std::string team_id;
    Json::Value team_info;       // "tid", "name", "creator", "member_count", ...
    Json::Value member_property; // "accid", "nick"
};

// Signalling. Channel types and the notification event types.
enum SignalingChannelType {
    kSignalingChannelTypeAudio = 1,
    kSignalingChannelTypeVideo = 2,
};

enum SignalingEventType {
    kSignalingEventClose = 1,  // the channel was closed
    kSignalingEventJoin = 2,   // someone joined the channel
    kSignalingEventInvite = 3, // an invitation to this account
    kSignalingEventCancelInvite = 4,
    kSignalingEventReject = 5,
    kSignalingEventAccept = 6,
    kSignalingEventLeave = 7,
    kSignalingEventControl = 8,
};

// Answers of a signalling call that mean the invitation went out.
constexpr int kResSignalingCallSent[] = {kResSuccess, 10201, 10202};

// Our engine's own code for a signalling request about a channel, an invitation or a membership
// it does not know.
constexpr int kResSignalingUnknown = 10002;

struct SignalingChannelInfo
{
    int channel_type = kSignalingChannelTypeAudio;
    std::string channel_name;
    std::string channel_id;
    std::string channel_ext;
    std::string creator_id;
    int64_t create_timestamp = 0;
};

// Request records. Members a caller leaves alone keep these defaults.
struct SignalingCallParam
{
    int channel_type = kSignalingChannelTypeAudio;
    std::string channel_name;
    std::string channel_ext;
    int64_t uid = 0;        // own uid in the channel; 0: none chosen
    std::string account_id; // the invitee
    std::string request_id;
    std::string custom_info;
    bool offline_enabled = false;
    std::string nertc_channel_name;
    int64_t nertc_token_ttl = 0; // seconds
    std::string nertc_join_ext;
};

struct SignalingAcceptParam
{
    std::string channel_id;
    std::string account_id; // the inviter
    std::string request_id;
    std::string accept_custom_info;
    bool offline_enabled = false;
    bool auto_join = false;
    int64_t uid = 0;
    std::string join_custom_info;
    std::string nertc_channel_name;
    int64_t nertc_token_ttl = 0;
    std::string nertc_join_ext;
};

struct SignalingRejectParam
{
    std::string channel_id;
    std::string account_id; // the inviter
    std::string request_id;
    std::string custom_info;
    bool offline_enabled = false;
};

struct SignalingLeaveParam
{
    std::string channel_id;
    std::string custom_info;
    bool offline_enabled = false;
};

// Result record of a call: the channel the engine made for the invitation.
struct SignalingCallResult
{
    SignalingChannelInfo channel_info;
    std::string nertc_token;
};

// One signalling notification. An invitation (event 3) comes as SignalingNotifyInfoInvite.
struct SignalingNotifyInfo
{
    virtual ~SignalingNotifyInfo() = default;
    int event_type = 0;
    SignalingChannelInfo channel_info;
    std::string from_account_id;
    std::string custom_info;
    int64_t timestamp = 0;
};

struct SignalingNotifyInfoInvite : SignalingNotifyInfo
{
    std::string to_account_id;
    std::string request_id;
    std::string nertc_token; // empty when the invitation carries none
};

} // namespace nim
