#pragma once

#include "calls/CallRules.h"
#include "calls/CallState.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

class CallSignaling;
class Messages;
class QLabel;
class QTimer;
class RtcService;

// What the user sees for the whole of a call, on either side: the peer, the call's state and
// duration, the microphone (or camera) and speaker toggles and the hang-up button. It can shrink
// into a floating bar on the main window. It ends the call on every road a call ends and writes
// the caller's one call record.
class CallWindow : public QDialog
{
    Q_OBJECT

public:
    CallWindow(CallSignaling *signaling, Messages *messages, RtcService *rtc, CallState &state,
               const QString &peerName, const QString &peerAccid, bool video, bool isCaller,
               QWidget *mainWindow);

    // Runs the call until the window closes, hidden or not, then leaves the RTC channel and
    // drops the bar.
    int run();
    QPushButton *callBar() const { return m_bar; }

private:
    void buildWidgets();
    QWidget *buildControls();
    QWidget *controlColumn(QPushButton *button, QLabel *caption);
    void logOpening();
    void connectSignals();
    void startNoAnswerTimer();

    void onDuration(int seconds);
    void onJoined(const QString &channelName, const QString &uid);
    void onRemoteUserJoined(const QString &uid);
    void onRemoteUserLeft(const QString &uid);
    void onAccepted();
    void onRejected();
    void onCallEnded(const QString &channelId);
    void onNoAnswer();
    void onHangup();
    void onError(int code, const QString &message);
    void onRemoteVideoStarted(const QString &uid);
    void onRemoteVideoStopped();
    void toggleMedia();
    void toggleSpeaker();
    void showMissingDevice(callrules::MissingDevice missing);
    void minimise();
    void restore();

    void showConnected();
    void markConnected();
    void endRtc();
    void writeRecord(int status, int duration);
    int talkTime() const;
    void closeAfter(int ms);

    CallSignaling *m_signaling = nullptr;
    Messages *m_messages = nullptr;
    RtcService *m_rtc = nullptr;
    CallState &m_state;
    QWidget *m_mainWindow = nullptr;
    const QString m_peerName;
    const QString m_peerAccid;
    const bool m_video;
    const bool m_isCaller;

    bool m_recordSent = false;
    bool m_closing = false; // the close timer runs
    QString m_durationText;
    // The channel's tick count, last heard and at the answer: the caller is in the channel while
    // it rings, and its timer counts from the answer.
    int m_lastTick = 0;
    int m_answerTick = 0;
    bool m_mediaOff = false;
    // What the first column's device lacks, one line each under its button.
    QStringList m_missingMedia;
    bool m_speakerOn = true;
    QPointer<QPushButton> m_bar;
    QMetaObject::Connection m_callEnded;

    QLabel *m_remoteView = nullptr;
    QLabel *m_localPreview = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_durationLabel = nullptr;
    QPushButton *m_mediaButton = nullptr;
    QLabel *m_mediaCaption = nullptr;
    QPushButton *m_hangupButton = nullptr;
    QLabel *m_hangupCaption = nullptr;
    QPushButton *m_speakerButton = nullptr;
    QLabel *m_speakerCaption = nullptr;
};
