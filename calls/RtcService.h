#pragma once

#include <QObject>
#include <QString>
#include <QtGui/qwindowdefs.h>

#include <cstdint>

class QTimer;

// The client's side of the call-audio bridge: starts the RTC engine, joins and leaves a call's
// audio channel, keeps the call's duration, and turns the bridge's callbacks (engine thread) into
// signals on the GUI thread. Video is declared but not carried: a video call joins the same audio
// channel. One instance for the process, never destroyed.
class RtcService : public QObject
{
    Q_OBJECT

public:
    static RtcService *instance();
    ~RtcService() override;

    bool init(const QString &appKey);
    bool startVoiceCall(const QString &channelName, const QString &uid, const QString &token);
    bool startVideoCall(const QString &channelName, const QString &uid, const QString &token);
    void endCall();
    void destroyEngine();

    void setSpeakerEnabled(bool enabled);
    void setMicrophoneMuted(bool muted);
    void setCameraMuted(bool muted);
    void setupLocalVideo(WId window);
    void setupRemoteVideo(unsigned int uid, WId window);

    bool isInitialized() const { return initialized; }
    // What the log shows of a key: its length only.
    static QString maskedKey(const QString &key);

    // Read by the call window; written only here.
    bool inChannel = false;

signals:
    void joinedChannel(QString channelName, QString uid);
    void leftChannel();
    void remoteUserJoined(QString uid);
    void remoteUserLeft(QString uid);
    void errorOccurred(int errorCode, QString errorMsg);
    void callDurationUpdated(int seconds);
    void remoteVideoStarted(QString uid);
    void remoteVideoStopped(QString uid);

private:
    RtcService();
    bool startCall(const QString &channelName, const QString &uid, const QString &token,
                   bool video);

    // Called by the bridge on the engine's thread.
    static void joinChannelCallback(uint64_t channelId, uint64_t uid, int result);
    static void leaveChannelCallback(int result);
    static void remoteUserJoinedCallback(uint64_t uid);
    static void remoteUserLeftCallback(uint64_t uid);
    static void errorCallback(int code, const char *message);
    static void connectionStateCallback(int state, int reason);

    // The same events on the GUI thread.
    void onJoinChannel(uint64_t channelId, uint64_t uid, int result);
    void onLeaveChannel(int result);
    void onRemoteUserJoined(uint64_t uid);
    void onRemoteUserLeft(uint64_t uid);
    void onError(int code, const char *message);
    void onConnectionStateChanged(int state, int reason);

    bool initialized = false;
    bool isVideo = false;
    QString appKey;
    QString channelName;
    QString uid;
    QTimer *durationTimer = nullptr;
    int durationSeconds = 0;
};
