#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// Plain value records shared by the IM service, the local store and the pages.

namespace nim {
struct IMMessage;
}

// A message's kind, decided once where a record is made or read back (core/MessageKind.h holds
// its table and its stored names).
enum class MessageKind {
    Text,
    Image,
    File,
    Audio,
    Video,
    Location,
    Gift,
    Chain,
    Checkin,
    Tip,
    Recall,
    Call,
    // Not a kind: how many kinds there are. A new kind goes above it, and every kind table, sized
    // by it, then wants its row.
    Count,
};

inline constexpr int kMessageKindCount = int(MessageKind::Count);

struct MessageInfo
{
    QString msgId;
    QString sessionId;
    QString senderId;
    QString receiverId;
    QString content;
    MessageKind kind = MessageKind::Text;
    bool isSelf = false;
    QDateTime time;
    QString status;
    int duration = 0;
    QString effect;
    QString replyId;
    QString replyFrom;
    QString replyContent;
    QStringList mentioned;
    bool isMentionAll = false;
    // The file the user picked for an own message: kept on this machine only, never taken from
    // or handed to the IM layer.
    QString localPath;
};
// Lists of messages grow to tens of thousands in a chat's log: they grow and shift as bytes,
// not a copy of every message at once.
Q_DECLARE_TYPEINFO(MessageInfo, Q_RELOCATABLE_TYPE);

// The values of MessageInfo::status: an own message goes from sending to sent or failed; every
// other message, and one read back from the IM layer's log, is received.
namespace msgstatus {
inline constexpr QLatin1String kSending("sending");
inline constexpr QLatin1String kSent("sent");
inline constexpr QLatin1String kFailed("failed");
inline constexpr QLatin1String kReceived("received");
} // namespace msgstatus

enum class MsgType { Text = 0, Image = 1, File = 2, Audio = 3 };

struct ConversationInfo
{
    QString conversationId;
    QString name;
    QString avatarUrl;
    QString lastMessage;
    QDateTime time;
    int unreadCount = 0;
    bool isOnline = false;
    bool isStickTop = false;
    bool isMuted = false;
    bool isTeam = false;
    bool hasMention = false;
};
// Rows of the conversation list move as bytes when one changes place.
Q_DECLARE_TYPEINFO(ConversationInfo, Q_RELOCATABLE_TYPE);

struct FriendInfo
{
    QString friendId;
    QString name;
    QString avatarUrl;
    QString account;
    QString username;
    QString email;
    QString accid;
    bool isOnline = false;
    QString statusText;
    bool isRegistered = false;
};

struct UserInfo
{
    QString userId;
    QString nickname;
    QString avatarUrl;
    QString account;
    QString username;
    QString email;
    QString area;
    QString token;
    QString accid;
    QString sign;
    int gender = 0;
    bool loggedIn = false;
    bool hasPwd = true;
    bool userInfoComplete = true;
    bool approveStatus = false;
    qint32 riskValue = -1;
};

struct TeamInfoData
{
    QString teamId;
    QString name;
    QString icon;
    QString creator;
    int memberCount = 0;
    QString announcement;
    bool muteAll = false;
};

struct TeamMemberData
{
    QString accid;
    QString nick;
    QString avatarUrl;
    int type = 0;
    qint64 joinTime = 0;
};

struct IntranetRawMsg
{
    QString fromAccid;
    QString clientMsgId;
    QString serverMsgId;
    qint64 time = 0;
    QString kind;
    QString body;
    QString imageUrl;
    QString serverExt;
    QString teamId;

    // The LAN-room record of an IM message of the given team (im/MessageConvert.cpp).
    static IntranetRawMsg fromImMessage(const nim::IMMessage &msg, const QString &teamId);
};

Q_DECLARE_METATYPE(MessageKind)
Q_DECLARE_METATYPE(MessageInfo)
Q_DECLARE_METATYPE(ConversationInfo)
Q_DECLARE_METATYPE(FriendInfo)
Q_DECLARE_METATYPE(UserInfo)
Q_DECLARE_METATYPE(TeamInfoData)
Q_DECLARE_METATYPE(TeamMemberData)
Q_DECLARE_METATYPE(IntranetRawMsg)

// Registers the records that travel through queued connections under their own names.
void registerRecordMetaTypes();
