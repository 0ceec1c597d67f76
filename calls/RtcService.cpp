/*
 * Drives the RTC engine through the C functions of the tovilink bridge and reports its events as
 * Qt signals. init() has to succeed before a call can start; startCall() then requests the join,
 * and the duration timer runs only once the engine confirms it. The bridge's callbacks carry no
 * object pointer, so static functions find the object through instance() and pass the event by
 * guiCallback to the matching handler. `initialized` and `inChannel` decide which bridge calls are
 * made, so endCall() and destroyEngine() can be repeated.
 */
#include "calls/RtcService.h"

#include "bridge/tovilink.h"
#include "calls/SoundLibraryLog.h"
#include "core/GuiThread.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QTimer>

namespace {

constexpr int kTickMs = 1000;
constexpr int kNoEngine = -1;

RtcService *s_instance = nullptr;

} // namespace

QString RtcService::maskedKey(const QString &key)
{
    // A key of 32 characters is shown as "****(32)".
    return QStringLiteral("****(%1)").arg(key.size());
}

RtcService *RtcService::instance()
{
    // Creation takes no lock. The bridge's callbacks also come through here on the engine's
    // thread, but init() registers them, and by then the object exists.
    if (!s_instance)
        s_instance = new RtcService;
    return s_instance;
}

RtcService::RtcService()
    : durationTimer(new QTimer(this))
{
    // Each tick adds one and emits the new total, so the first signal after a join carries 1, not
    // 0.
    connect(durationTimer, &QTimer::timeout, this, [this] {
        ++durationSeconds;
        emit callDurationUpdated(durationSeconds);
    });
}

RtcService::~RtcService()
{
    // The engine goes first, while the timer that endCall() stops still exists.
    destroyEngine();
    if (s_instance == this)
        s_instance = nullptr;
}

bool RtcService::init(const QString &appKey)
{
    // A repeated call succeeds without looking at its key; another key takes effect only after
    // destroyEngine(). A failed start leaves `initialized` false, so init() can be tried again.
    if (initialized) {
        qDebug() << "[RtcService] 已经初始化过";
        return true;
    }
    this->appKey = appKey;
    // Registered before the engine starts, so that no early event is missed.
    tovilink_set_callbacks(&RtcService::joinChannelCallback, &RtcService::leaveChannelCallback,
                           &RtcService::remoteUserJoinedCallback,
                           &RtcService::remoteUserLeftCallback, &RtcService::errorCallback,
                           &RtcService::connectionStateCallback);

    const QString logDir = paths::rtcLogDir(QCoreApplication::applicationDirPath());
    const QString nativeLogDir = QDir::toNativeSeparators(logDir);
    qDebug().noquote() << "[RtcService] 初始化桥接 DLL, appKey:" << maskedKey(appKey)
                       << "logPath:" << nativeLogDir;

    // The temporary byte arrays live until the call returns; the bridge gets pointers valid only
    // that long.
    const int result =
        tovilink_init(appKey.toUtf8().constData(), nativeLogDir.toUtf8().constData());
    qDebug() << "[RtcService] tovilink_init 返回:" << result;
    if (result != 0) {
        qDebug() << "[RtcService] 初始化 RTC 引擎失败, code:" << result;
        return false;
    }
    // The engine's sound device brought ALSA in: its messages go to this log, not the console.
    const bool routed = soundlog::routeAlsaMessages();
    // The outcome is only logged: a call works without the redirected messages, so init() goes on.
    qDebug() << "[RtcService] 声音库消息写入日志:" << routed;
    const char *version = tovilink_get_version();
    qDebug().noquote() << "[RtcService] NERTC SDK 版本:" << (version ? version : "null");
    initialized = true;
    qDebug() << "[RtcService] RTC 引擎初始化成功（通过桥接 DLL）";
    return true;
}

bool RtcService::startVoiceCall(const QString &channelName, const QString &uid,
                                const QString &token)
{
    return startCall(channelName, uid, token, false);
}

bool RtcService::startVideoCall(const QString &channelName, const QString &uid,
                                const QString &token)
{
    return startCall(channelName, uid, token, true);
}

// Voice and video differ only in their log lines and in that a video start reports its failures
// through the log alone.
bool RtcService::startCall(const QString &channelName, const QString &uid, const QString &token,
                           bool video)
{
    if (!initialized) {
        qDebug() << "[RtcService] 引擎未初始化";
        if (!video)
            emit errorOccurred(kNoEngine, QStringLiteral("RTC引擎未初始化"));
        return false;
    }
    // Asking again for the same channel and kind leaves the running call alone. A different name,
    // or the same name with voice changed to video, leaves the channel first and joins anew.
    if (inChannel) {
        if (this->channelName == channelName && isVideo == video) {
            qDebug().noquote() << (video ? "[RtcService] 已在同一视频频道, 幂等返回:"
                                         : "[RtcService] 已在同一音频频道, 幂等返回:")
                               << channelName;
            return true;
        }
        endCall();
    }
    // Set after endCall(), which clears these very fields.
    this->channelName = channelName;
    this->uid = uid;
    isVideo = video;
    tovilink_enable_local_audio(1);

    qDebug().noquote() << (video ? "[RtcService] 准备加入视频频道, channel:"
                                 : "[RtcService] 准备加入频道, channel:")
                       << channelName << "token长度:" << token.size();
    // The engine picks the own uid: 0 is always sent.
    const int result =
        tovilink_join_channel(token.toUtf8().constData(), channelName.toUtf8().constData(), 0);
    qDebug() << "[RtcService] tovilink_join_channel 返回:" << result;
    // This result covers the request alone; the outcome of the join itself arrives later in
    // onJoinChannel().
    if (result != 0) {
        qDebug() << "[RtcService] 加入频道失败, code:" << result;
        if (!video)
            emit errorOccurred(result, QStringLiteral("加入频道失败(code=%1)").arg(result));
        return false;
    }
    // Set at the request, not at the confirmed join, so that endCall() can also leave a channel
    // whose join is still pending.
    inChannel = true;
    durationSeconds = 0;
    qDebug().noquote() << (video ? "[RtcService] 开始视频通话, channel:"
                                 : "[RtcService] 开始语音通话, channel:")
                       << channelName << "uid:" << uid;
    return true;
}

void RtcService::endCall()
{
    // Outside a channel nothing is sent to the bridge. leftChannel() is not emitted here but from
    // onLeaveChannel(), when the engine reports the leave.
    if (!inChannel)
        return;
    durationTimer->stop();
    tovilink_leave_channel();
    tovilink_enable_local_audio(0);
    inChannel = false;
    isVideo = false;
    channelName.clear();
    uid.clear();
    qDebug() << "[RtcService] 通话结束";
}

void RtcService::destroyEngine()
{
    // The channel has to be left while the engine still exists. Afterwards `initialized` is false,
    // so a second call does nothing and init() can start the engine again.
    if (inChannel)
        endCall();
    if (!initialized)
        return;
    tovilink_destroy();
    initialized = false;
    qDebug() << "[RtcService] RTC 引擎已销毁";
}

void RtcService::setSpeakerEnabled(bool enabled)
{
    // Before init() the request is dropped, not remembered, so it has to be repeated once the
    // engine runs.
    if (!initialized)
        return;
    tovilink_set_speaker(enabled ? 1 : 0);
    qDebug().noquote() << "[RtcService] 扬声器:" << (enabled ? "开启" : "关闭");
}

void RtcService::setMicrophoneMuted(bool muted)
{
    if (!initialized)
        return;
    tovilink_mute_local_audio(muted ? 1 : 0);
    qDebug().noquote() << "[RtcService] 麦克风:" << (muted ? "静音" : "开启");
}

void RtcService::setCameraMuted(bool muted)
{
    qDebug().noquote() << "[RtcService] 摄像头:" << (muted ? "关闭" : "开启");
}

void RtcService::setupLocalVideo(WId) {}

void RtcService::setupRemoteVideo(unsigned int, WId) {}

void RtcService::joinChannelCallback(uint64_t channelId, uint64_t uid, int result)
{
    // The template arguments are spelled out because uint64_t and quint64 can be different types
    // of the same width; the values convert when the callable is invoked.
    guiCallback<quint64, quint64, int>(instance(), [](RtcService *s, quint64 c, quint64 u, int r) {
        s->onJoinChannel(c, u, r);
    })(channelId, uid, result);
}

void RtcService::leaveChannelCallback(int result)
{
    guiCallback<int>(instance(), [](RtcService *s, int r) { s->onLeaveChannel(r); })(result);
}

void RtcService::remoteUserJoinedCallback(uint64_t uid)
{
    guiCallback<quint64>(instance(),
                         [](RtcService *s, quint64 u) { s->onRemoteUserJoined(u); })(uid);
}

void RtcService::remoteUserLeftCallback(uint64_t uid)
{
    guiCallback<quint64>(instance(), [](RtcService *s, quint64 u) { s->onRemoteUserLeft(u); })(uid);
}

void RtcService::errorCallback(int code, const char *message)
{
    // The text is copied before the event changes threads, since the engine's buffer need not
    // outlive this callback. A null message becomes an empty string, so onError() gets a valid
    // pointer.
    const QString text = message ? QString::fromUtf8(message) : QString();
    guiCallback<int, QString>(instance(), [](RtcService *s, int c, const QString &m) {
        s->onError(c, m.toUtf8().constData());
    })(code, text);
}

void RtcService::connectionStateCallback(int state, int reason)
{
    guiCallback<int, int>(instance(), [](RtcService *s, int st, int r) {
        s->onConnectionStateChanged(st, r);
    })(state, reason);
}

void RtcService::onJoinChannel(uint64_t channelId, uint64_t uid, int result)
{
    qDebug() << "[RtcService] onJoinChannel, cid:" << channelId << "uid:" << uid
             << "result:" << result;
    // A failed join reaches the user as an error and the timer stays stopped.
    if (result != 0) {
        qDebug() << "[RtcService] 加入频道失败, code:" << result;
        emit errorOccurred(result, QStringLiteral("加入频道失败"));
        return;
    }
    qDebug() << "[RtcService] 加入频道成功";
    // Counting starts over at the confirmed join, so the time spent joining is not part of the
    // duration.
    durationSeconds = 0;
    durationTimer->start(kTickMs);
    // The first value is the engine's numeric channel id in decimal, 42 as "42", not the channel
    // name given to startCall().
    emit joinedChannel(QString::number(channelId), QString::number(uid));
}

void RtcService::onLeaveChannel(int result)
{
    qDebug() << "[RtcService] 离开频道, result:" << result;
    // endCall() has already stopped the timer when the client left by itself; this also covers a
    // leave reported without it.
    durationTimer->stop();
    emit leftChannel();
}

void RtcService::onRemoteUserJoined(uint64_t uid)
{
    qDebug() << "[RtcService] 远端用户加入, uid:" << uid;
    emit remoteUserJoined(QString::number(uid));
}

void RtcService::onRemoteUserLeft(uint64_t uid)
{
    qDebug() << "[RtcService] 远端用户离开, uid:" << uid;
    emit remoteUserLeft(QString::number(uid));
}

void RtcService::onError(int code, const char *message)
{
    qDebug().noquote() << "[RtcService] 错误, code:" << code << "msg:" << message;
    emit errorOccurred(code, QString::fromUtf8(message));
}

void RtcService::onConnectionStateChanged(int state, int reason)
{
    // Connection changes end here in the log; no signal tells the call window about them.
    qDebug() << "[RtcService] 连接状态变化, state:" << state << "reason:" << reason;
}
