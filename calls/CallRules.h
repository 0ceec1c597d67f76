#pragma once

#include <QString>

// What the call window and the incoming-call dialog show and decide, without widgets.
namespace callrules {

// An invitation as CallSignaling::signalingCallReceived delivers it.
struct Invitation
{
    QString channelId;
    QString channelName;
    QString callType;
    QString callerAccid;
    QString callerName;
    QString requestId;
    QString nertcChannelName;
    QString nertcToken;
};

// "video" exactly makes a video call; anything else is a voice call.
bool isVideo(const QString &callType);
// The request id, else the channel id; empty when the invitation has neither.
QString invitationKey(const Invitation &invitation);
// "call_<peer>_<ms>": the signalling and the RTC channel name of a call.
QString channelName(const QString &peerAccid, qint64 msecsSinceEpoch);

// Coins a minute of a call to an AI partner: the price per minute rounded up, at least 1.
int coinsPerMinute(double price);
// The box shown before a priced call: what it costs and how long the balance lasts, or that the
// balance is short of one minute.
struct CostBox
{
    bool affordable = false;
    QString title;
    QString text;
};
CostBox costBox(double price, int balance);

// "mm:ss", minutes not limited: 6000 gives "100:00".
QString durationText(int seconds);
// The floating call bar's text.
QString barText(const QString &peerName, const QString &duration);
// A peer's name as the call labels show it (one line, plain, cut).
QString shownName(const QString &name);
// The avatar's letter: the name's first character, a surrogate pair kept whole.
QString letterOf(const QString &name);

// What an RTC error does to the call: a device warning lets it go on, anything else ends it.
struct ErrorOutcome
{
    bool fatal = false;
    QString status;
};
ErrorOutcome errorOutcome(int code, const QString &message);

// A side without that device, as the engine reports it once a call starts; None for any other
// code. The call goes on without it. The engine never reports the camera: it carries sound only,
// so a video call has none.
enum class MissingDevice { None, Microphone, Speaker, Camera };
MissingDevice missingDevice(int code);
// "未检测到麦克风", "未检测到扬声器" or "未检测到摄像头": shown under the device's button, which
// stays disabled.
QString missingDeviceText(MissingDevice device);

} // namespace callrules
