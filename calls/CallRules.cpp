/*
 * Turns call data into names, texts and decisions and keeps no state of its own. The controller
 * takes channel names, invitation keys and the cost box from here; peer names and engine messages
 * pass through servertext::name before they are shown.
 */
#include "calls/CallRules.h"

#include "core/ServerText.h"

#include <cmath>
#include <limits>

namespace callrules {

namespace {

constexpr int kMicrophoneDenied = 40000;
constexpr int kLastMicrophoneError = 40002;
constexpr int kLastDeviceError = 40008;
constexpr int kFirstCameraError = 50000;
// The engine's reports of a missing device, apart from the device errors above.
constexpr int kNoInputDevice = 49001;
constexpr int kNoOutputDevice = 49003;

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

bool isVideo(const QString &callType)
{
    return callType == QLatin1String("video");
}

QString invitationKey(const Invitation &invitation)
{
    return invitation.requestId.isEmpty() ? invitation.channelId : invitation.requestId;
}

QString channelName(const QString &peerAccid, qint64 msecsSinceEpoch)
{
    return QStringLiteral("call_%1_%2").arg(peerAccid).arg(msecsSinceEpoch);
}

int coinsPerMinute(double price)
{
    const double coins = std::ceil(price);
    // Written as a negation so that NaN, which fails the comparison, also ends up at 1 along with
    // zero and negative prices.
    if (!(coins >= 1))
        return 1;
    // Capped before the cast, as converting a double beyond the int range is undefined.
    if (coins >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(coins);
}

// At 2.5 a minute, 10 coins buy 10 / 3 = 3 whole minutes and 2 coins are short. perMinute is at
// least 1, so the division never meets zero.
CostBox costBox(double price, int balance)
{
    const int perMinute = coinsPerMinute(price);
    const QString cost =
        QStringLiteral("通话费用：%1 金币/分钟\n当前余额：%2 金币\n").arg(perMinute).arg(balance);
    if (balance < perMinute)
        return {false, QStringLiteral("金币不足"), cost + QStringLiteral("余额不足，无法拨打")};
    return {true, QStringLiteral("语音通话费用"),
            cost + QStringLiteral("可通话约：%1 分钟").arg(balance / perMinute)};
}

QString durationText(int seconds)
{
    return QStringLiteral("%1:%2").arg(twoDigits(seconds / 60), twoDigits(seconds % 60));
}

QString barText(const QString &peerName, const QString &duration)
{
    return QStringLiteral("📞 %1  %2").arg(shownName(peerName), duration);
}

QString shownName(const QString &name)
{
    return servertext::name(name);
}

QString letterOf(const QString &name)
{
    const QString shown = shownName(name);
    if (shown.size() > 1 && shown.at(0).isHighSurrogate() && shown.at(1).isLowSurrogate())
        return shown.left(2);
    return shown.left(1);
}

// Codes 40000 to 40008 and those from 50000 up are warnings; anything below, or between 40009 and
// 49999, is fatal and shows the engine's message. That includes 49001 and 49003, so a missing
// device has to be recognised with missingDevice first.
ErrorOutcome errorOutcome(int code, const QString &message)
{
    if (code == kMicrophoneDenied)
        return {false, QStringLiteral("麦克风无权限")};
    if (code > kMicrophoneDenied && code <= kLastMicrophoneError)
        return {false, QStringLiteral("麦克风不可用，通话继续")};
    if (code > kLastMicrophoneError && code <= kLastDeviceError)
        return {false, QStringLiteral("设备异常，通话继续")};
    if (code >= kFirstCameraError)
        return {false, QStringLiteral("摄像头异常，通话继续")};
    return {true, QStringLiteral("错误: %1").arg(servertext::name(message))};
}

MissingDevice missingDevice(int code)
{
    if (code == kNoInputDevice)
        return MissingDevice::Microphone;
    if (code == kNoOutputDevice)
        return MissingDevice::Speaker;
    return MissingDevice::None;
}

QString missingDeviceText(MissingDevice device)
{
    // Without a default label the compiler can warn when a device is added without a text; None
    // leaves the switch for the empty string.
    switch (device) {
    case MissingDevice::Microphone:
        return QStringLiteral("未检测到麦克风");
    case MissingDevice::Speaker:
        return QStringLiteral("未检测到扬声器");
    case MissingDevice::Camera:
        return QStringLiteral("未检测到摄像头");
    case MissingDevice::None:
        break;
    }
    return QString();
}

} // namespace callrules
