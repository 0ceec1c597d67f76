/*
 * Runs one voice or video call as a modal dialog. The constructor builds the widgets, then
 * connects the signals of the engine and the signalling; run() shows the window and waits in its
 * own event loop until the dialog finishes. Meanwhile the slots turn events into label texts, into
 * the shared CallState and, on the caller's side, into at most one call record sent through
 * Messages. An end told by the peer or a timer leaves its status readable for a moment through
 * closeAfter(), while onHangup() closes at once. Whichever way the loop ends, run() leaves a
 * channel that is still joined.
 */
#include "calls/CallWindow.h"

#include "calls/CallIcon.h"
#include "calls/CallRules.h"
#include "calls/CallSignaling.h"
#include "calls/CallStyles.h"
#include "calls/CallTimings.h"
#include "calls/RtcService.h"
#include "core/Clock.h"
#include "core/Palette.h"
#include "im/Messages.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The layout's side margins of 24 leave 360 - 48 = 312 px, exactly the width of kRemoteViewSize,
// so a change to one has to be carried to the others.
constexpr int kWidth = 360;
constexpr int kHeight = 540;
constexpr int kToggleSide = 56;
constexpr int kHangupSide = 68;
constexpr int kToggleIcon = 24;
constexpr int kHangupIcon = 28;
constexpr int kBarHeight = 44;
constexpr int kBarRightGap = 24;
constexpr int kBarTop = 84;
// A video call's window holds the remote view too: its gaps are tighter, and the local preview
// sits over the remote view's lower right corner, inset by kPreviewInset.
const QSize kRemoteViewSize(312, 200);
const QSize kPreviewSize(110, 82);
constexpr int kPreviewInset = 8;
constexpr int kVideoGap = 10;

// The remote view before and after the answer.
const QString kWaitingForVideo = QStringLiteral("等待对方视频...");
// The view's text doubles as its state: showConnected() replaces it only while it still equals
// kWaitingForVideo, so a view already cleared for video is left alone.
const QString kNoPeerVideo = QStringLiteral("对方未开启视频");

// Call record statuses.
constexpr int kTalked = 1;
// This status and the two below are sent with duration 0; only kTalked carries talkTime().
constexpr int kCancelled = 2;
constexpr int kRejected = 3;
constexpr int kUnanswered = 4;

// The peer's name passes through here, so the format is fixed to plain text; with Qt's automatic
// detection a name containing HTML would be rendered as markup. The label has no parent until a
// layout or setParent() takes it over.
QLabel *plainLabel(const QString &text, const QString &style, const char *name)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    label->setObjectName(QLatin1String(name));
    return label;
}

QPushButton *roundButton(int side, const QIcon &icon, int iconSide, const QString &style,
                         const char *name)
{
    auto *button = new QPushButton;
    button->setFixedSize(side, side);
    button->setIcon(icon);
    button->setIconSize(QSize(iconSide, iconSide));
    button->setStyleSheet(style);
    button->setCursor(Qt::PointingHandCursor);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A QPushButton reads "&" as a shortcut mark.
QString buttonText(const QString &text)
{
    // "A&B" becomes "A&&B", which the button draws as "A&B". The copy is needed because replace()
    // changes the string it is called on.
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QColor white()
{
    return QColor(Qt::white);
}

// Icons on a light, switched-on button take the window's background colour; white() serves the
// dark buttons at rest.
QColor dark()
{
    return palette::colour(palette::kCallBackground);
}

// Radius and font size scale with the side: 96 gives 24.96px and 36px (36.48 rounded), 72 gives
// 18.72px and 27px. The %1 and %2 marks are filled after palette::sheet() has dealt with the
// $names.
QString avatarStyle(int side)
{
    return palette::sheet("background: $callButton; border-radius: %1px; border: 1px solid "
                          "$callBorder;color: $callActive; font-size: %2px; font-weight: 700;")
        .arg(QString::number(side * 0.26))
        .arg(qRound(side * 0.38));
}

// A fixed-width face keeps the digits from shifting as the seconds change. The duration label's
// own style sheet must not set a font property, because that would override this font.
QFont durationFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("Courier New")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

} // namespace

// The state is held by reference and the services by pointer, so they must outlive the window. The
// dialog is frameless and has no title bar, hence its own minimise button.
CallWindow::CallWindow(CallSignaling *signaling, Messages *messages, RtcService *rtc,
                       CallState &state, const QString &peerName, const QString &peerAccid,
                       bool video, bool isCaller, QWidget *mainWindow)
    : QDialog(mainWindow)
    , m_signaling(signaling)
    , m_messages(messages)
    , m_rtc(rtc)
    , m_state(state)
    , m_mainWindow(mainWindow)
    , m_peerName(peerName)
    , m_peerAccid(peerAccid)
    , m_video(video)
    , m_isCaller(isCaller)
    , m_durationText(callrules::durationText(0))
{
    setWindowTitle(video ? QStringLiteral("视频通话") : QStringLiteral("语音通话"));
    setFixedSize(kWidth, kHeight);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setStyleSheet(palette::sheet("QDialog { background-color: $callBackground; }"));

    auto *minimiseButton = new QPushButton(QStringLiteral("—"), this);
    minimiseButton->setObjectName(QStringLiteral("callMinimiseButton"));
    minimiseButton->setFixedSize(28, 28);
    minimiseButton->move(12, 12);
    minimiseButton->setToolTip(QStringLiteral("最小化"));
    minimiseButton->setCursor(Qt::PointingHandCursor);
    minimiseButton->setStyleSheet(callstyles::minimiseButton());
    connect(minimiseButton, &QPushButton::clicked, this, &CallWindow::minimise);

    buildWidgets();
    // The widgets built after this button stack above it, so it has to be raised to stay visible
    // and clickable where they overlap.
    minimiseButton->raise();
    logOpening();
    // Comes after buildWidgets(), because the connections need the buttons made there.
    connectSignals();
}

void CallWindow::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 40, 24, 36);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);

    if (m_video) {
        m_remoteView = plainLabel(m_isCaller ? kWaitingForVideo : kNoPeerVideo,
                                  palette::sheet("background: $callTile; border-radius: 12px; "
                                                 "border: 1px solid $callTileBorder; "
                                                 "color: $callHint; font-size: 13px;"),
                                  "callRemoteView");
        m_remoteView->setFixedSize(kRemoteViewSize);
        layout->addWidget(m_remoteView, 0, Qt::AlignHCenter);
        layout->addSpacing(kVideoGap);
    }
    // The avatar shrinks in a video call to leave height for the 200 px remote view in the same
    // 540 px window.
    const int side = m_video ? 72 : 96;
    auto *avatar = plainLabel(callrules::letterOf(m_peerName), avatarStyle(side), "callAvatar");
    avatar->setFixedSize(side, side);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);
    layout->addSpacing(m_video ? kVideoGap : 18);

    layout->addWidget(plainLabel(callrules::shownName(m_peerName),
                                 palette::sheet("font-size: 22px; font-weight: 700; color: "
                                                "$callName; background: transparent;"),
                                 "callNameLabel"));
    layout->addSpacing(8);
    m_statusLabel = plainLabel(m_isCaller ? QStringLiteral("等待对方接受邀请...")
                                          : QStringLiteral("通话已接通"),
                               palette::sheet("font-size: 13px; color: $callStatus;"),
                               "callStatusLabel");
    layout->addWidget(m_statusLabel);
    m_durationLabel = plainLabel(m_durationText,
                                 palette::sheet("color: $callDuration; padding-top: 4px;"),
                                 "callDurationLabel");
    m_durationLabel->setFont(durationFont());
    m_durationLabel->setVisible(!m_isCaller);
    layout->addWidget(m_durationLabel);
    layout->addSpacing(m_video ? 0 : 12);
    layout->addStretch();

    if (m_video) {
        // In a row of its own the preview would push the avatar onto the remote view.
        m_localPreview = plainLabel(QStringLiteral("本地预览"),
                                    palette::sheet("background: $callTile; border-radius: 8px; "
                                                   "border: 1px solid $callBorder; "
                                                   "color: $callHint; font-size: 10px;"),
                                    "callLocalPreview");
        // As a child of the remote view the preview is placed in that view's coordinates and takes
        // no room in the layout.
        m_localPreview->setParent(m_remoteView);
        m_localPreview->setFixedSize(kPreviewSize);
        // 312 - 110 - 8 = 194 and 200 - 82 - 8 = 110, so the preview's top left corner goes to
        // (194, 110).
        const QSize corner = kRemoteViewSize - kPreviewSize - QSize(kPreviewInset, kPreviewInset);
        m_localPreview->move(corner.width(), corner.height());
        // The view's text stands in the room above the preview, clear of it.
        m_remoteView->setContentsMargins(0, 0, 0, kPreviewSize.height() + 2 * kPreviewInset);
    }
    layout->addWidget(buildControls());
}

QWidget *CallWindow::buildControls()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("callControls"));
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(36);
    layout->setAlignment(Qt::AlignCenter);

    const QString media = m_video ? QStringLiteral("camera") : QStringLiteral("mic");
    m_mediaButton = roundButton(kToggleSide, paintCallIcon(media, white()), kToggleIcon,
                                callstyles::normalButton(), "callMediaButton");
    m_mediaCaption = plainLabel(m_video ? QStringLiteral("摄像头已开") : QStringLiteral("麦克风已开"),
                                callstyles::caption(), "callMediaCaption");
    m_hangupButton = roundButton(kHangupSide, paintCallIcon(QStringLiteral("phone"), white()),
                                 kHangupIcon, callstyles::hangupButton(), "callHangupButton");
    m_hangupCaption = plainLabel(m_isCaller ? QStringLiteral("取消") : QStringLiteral("挂断"),
                                 callstyles::caption(), "callHangupCaption");
    // The speaker starts switched on, so the button opens with the active style, a dark icon and
    // the matching caption.
    m_speakerButton = roundButton(kToggleSide, paintCallIcon(QStringLiteral("speaker"), dark()),
                                  kToggleIcon, callstyles::activeButton(), "callSpeakerButton");
    m_speakerCaption =
        plainLabel(QStringLiteral("扬声器已开"), callstyles::caption(), "callSpeakerCaption");

    layout->addWidget(controlColumn(m_mediaButton, m_mediaCaption));
    layout->addWidget(controlColumn(m_hangupButton, m_hangupCaption));
    layout->addWidget(controlColumn(m_speakerButton, m_speakerCaption));
    // The engine carries sound only: a video call has no camera to show or switch.
    if (m_video)
        showMissingDevice(callrules::MissingDevice::Camera);
    return row;
}

// The column becomes the parent of both widgets through its layout, and is itself owned once
// buildControls() adds it to the row.
QWidget *CallWindow::controlColumn(QPushButton *button, QLabel *caption)
{
    auto *column = new QWidget;
    column->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addWidget(caption);
    return column;
}

void CallWindow::logOpening()
{
    logCallEvent(QStringLiteral("通话开始 - %1").arg(m_video ? "视频" : "语音"));
    logCallEvent(QStringLiteral("角色: %1").arg(m_isCaller ? "主叫" : "被叫"));
    // Both values go into a single arg() call: chained calls would let a "%2" inside the peer's
    // name be replaced by the account.
    logCallEvent(QStringLiteral("联系人: %1 (%2)").arg(m_peerName, m_peerAccid));
}

void CallWindow::connectSignals()
{
    connect(m_rtc, &RtcService::callDurationUpdated, this, &CallWindow::onDuration);
    connect(m_rtc, &RtcService::joinedChannel, this, &CallWindow::onJoined);
    connect(m_rtc, &RtcService::remoteUserJoined, this, &CallWindow::onRemoteUserJoined);
    connect(m_rtc, &RtcService::remoteUserLeft, this, &CallWindow::onRemoteUserLeft);
    connect(m_rtc, &RtcService::errorOccurred, this, &CallWindow::onError);
    // Only a caller waits for an answer, so a callee's window does not listen for one. The
    // signalling's callEnded is connected in run() instead, for both sides.
    if (m_isCaller) {
        connect(m_signaling, &CallSignaling::callAccepted, this, &CallWindow::onAccepted);
        connect(m_signaling, &CallSignaling::callRejected, this, &CallWindow::onRejected);
    }
    // The two video slots use m_remoteView without a check, and it exists only in a video call.
    if (m_video) {
        connect(m_rtc, &RtcService::remoteVideoStarted, this, &CallWindow::onRemoteVideoStarted);
        connect(m_rtc, &RtcService::remoteVideoStopped, this, &CallWindow::onRemoteVideoStopped);
    }
    connect(m_mediaButton, &QPushButton::clicked, this, &CallWindow::toggleMedia);
    connect(m_speakerButton, &QPushButton::clicked, this, &CallWindow::toggleSpeaker);
    connect(m_hangupButton, &QPushButton::clicked, this, &CallWindow::onHangup);
}

// Started by run() for the caller only. The wait is read from CallTimings here, so a changed value
// has to be set before run() is called.
void CallWindow::startNoAnswerTimer()
{
    auto *timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("callNoAnswerTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &CallWindow::onNoAnswer);
    timer->start(CallTimings::current().noAnswerMs);
    // The timer itself is the receiver: once the peer is in the channel, onNoAnswer() no longer
    // fires.
    connect(m_rtc, &RtcService::remoteUserJoined, timer, &QTimer::stop);
}

// The loop is the dialog's own rather than exec()'s: minimising hides the window, and a hidden
// dialog would end exec().
int CallWindow::run()
{
    if (m_localPreview && m_rtc->inChannel)
        m_rtc->setupLocalVideo(m_localPreview->winId());
    if (m_isCaller)
        startNoAnswerTimer();
    // The connection is kept so that run() can cut it after the loop; a later end notice then no
    // longer reaches a window whose call is over.
    m_callEnded =
        connect(m_signaling, &CallSignaling::callEnded, this,
                [this](const QString &channelId, const QString &) { onCallEnded(channelId); });
    setResult(0);
    // Set before show(), because a change of modality does not take effect on a window that is
    // already visible.
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);

    // Covers the ways out that did not call endRtc() themselves, such as the Escape key or
    // onRemoteUserLeft().
    disconnect(m_callEnded);
    if (m_rtc->inChannel)
        m_rtc->endCall();
    if (m_bar)
        m_bar->deleteLater();
    return result();
}

// The engine's count may already be running while the caller waits, so the caller's display
// subtracts the tick at which the peer answered. With m_answerTick 12, tick 15 shows 3 seconds;
// before the answer it shows 0. A callee sees the count as it comes.
void CallWindow::onDuration(int seconds)
{
    // Stored before the subtraction below: markConnected() needs the raw tick, not the displayed
    // one.
    m_lastTick = seconds;
    if (m_isCaller)
        seconds = m_state.callConnected ? std::max(0, seconds - m_answerTick) : 0;
    m_durationText = callrules::durationText(seconds);
    m_durationLabel->setText(m_durationText);
    if (m_bar && m_bar->isVisible())
        m_bar->setText(buttonText(callrules::barText(m_peerName, m_durationText)));
}

void CallWindow::onJoined(const QString &channelName, const QString &uid)
{
    logCallEvent(QStringLiteral("✅ 加入频道成功 cid=%1 uid=%2").arg(channelName, uid));
    // A join that completes after the call ended keeps the status the end gave.
    if (m_closing)
        return;
    // The caller's own join says nothing about the peer, so the duration stays hidden here and is
    // left to showConnected().
    if (m_isCaller) {
        m_statusLabel->setText(QStringLiteral("等待对方接受邀请..."));
        return;
    }
    m_statusLabel->setText(QStringLiteral("通话已接通"));
    m_durationLabel->show();
}

void CallWindow::onRemoteUserJoined(const QString &uid)
{
    logCallEvent(QStringLiteral("👤 远端用户加入 uid=%1").arg(uid));
    showConnected();
}

void CallWindow::onAccepted()
{
    logCallEvent(QStringLiteral("📞 对方已接听 (信令)"));
    showConnected();
}

// Reached from the engine's remoteUserJoined and from the signalling's callAccepted, in either
// order or by one alone. Running twice does no harm, since the labels get the same values and
// markConnected() acts once.
void CallWindow::showConnected()
{
    m_statusLabel->setText(QStringLiteral("通话已接通"));
    m_durationLabel->show();
    // Answered, the button ends a call rather than cancelling an invitation.
    m_hangupCaption->setText(QStringLiteral("挂断"));
    // No video comes over the sound-only channel: the view stops waiting for it.
    if (m_remoteView && m_remoteView->text() == kWaitingForVideo)
        m_remoteView->setText(kNoPeerVideo);
    markConnected();
}

void CallWindow::markConnected()
{
    // The first of the two answer notices fixes the start; without this check the second would
    // move it and shorten the talk time. The window does not clear the flag, so it has to be false
    // when a new call opens.
    if (m_state.callConnected)
        return;
    m_state.callConnected = true;
    m_state.callStartTime = clock::now().toSecsSinceEpoch();
    // Start time and tick are taken together: the first serves the record through talkTime(), the
    // second the display in onDuration().
    m_answerTick = m_lastTick;
}

// Connected for the caller only. The record is written with duration 0 before the closing wait, so
// pressing hang-up during that wait cannot turn the rejection into a cancellation.
void CallWindow::onRejected()
{
    logCallEvent(QStringLiteral("❌ 对方已拒绝 (信令)"));
    m_statusLabel->setText(QStringLiteral("对方已拒绝"));
    endRtc();
    m_signaling->hangupCall(m_state.currentSignalingChannelId);
    writeRecord(kRejected, 0);
    closeAfter(CallTimings::current().closeMs);
}

void CallWindow::onCallEnded(const QString &channelId)
{
    const QString &current = m_state.currentSignalingChannelId;
    // An end notice for another channel must not close this call: with "A" current, a notice for
    // "B" is dropped. While no channel id is stored there is nothing to compare, and any end
    // notice counts.
    if (!current.isEmpty() && current != channelId)
        return;
    logCallEvent(QStringLiteral("📴 对方已结束通话 (信令)"));
    m_statusLabel->setText(QStringLiteral("对方已挂断"));
    endRtc();
    if (m_isCaller && m_state.callConnected)
        writeRecord(kTalked, talkTime());
    closeAfter(CallTimings::current().closeMs);
}

// Does not leave the channel itself; run() does so after the window has closed. If callEnded also
// arrives in the meantime, writeRecord() keeps the record from going out twice.
void CallWindow::onRemoteUserLeft(const QString &uid)
{
    logCallEvent(QStringLiteral("👋 远端用户离开 uid=%1").arg(uid));
    m_statusLabel->setText(QStringLiteral("对方已挂断"));
    if (m_isCaller && m_state.callConnected)
        writeRecord(kTalked, talkTime());
    closeAfter(CallTimings::current().closeMs);
}

// Tells the peer's side to stop through the signalling, leaves the channel and records the call as
// unanswered.
void CallWindow::onNoAnswer()
{
    m_statusLabel->setText(QStringLiteral("对方无响应"));
    m_signaling->hangupCall(m_state.currentSignalingChannelId);
    endRtc();
    writeRecord(kUnanswered, 0);
    closeAfter(CallTimings::current().closeMs);
}

// Closes without a wait, as the user already knows why the call ends. A caller hanging up before
// the answer records kCancelled with 0, and 65 seconds after it kTalked with 65; a callee writes
// no record.
void CallWindow::onHangup()
{
    m_signaling->hangupCall(m_state.currentSignalingChannelId);
    endRtc();
    if (m_isCaller) {
        if (m_state.callConnected)
            writeRecord(kTalked, talkTime());
        else
            writeRecord(kCancelled, 0);
    }
    accept();
}

// Missing devices are sorted out first: they only disable a button, and the call goes on with its
// status unchanged. Other errors show their status, then either close the window or give way after
// deviceNoticeMs.
void CallWindow::onError(int code, const QString &message)
{
    logCallEvent(QStringLiteral("❌ 错误: code=%1 msg=%2").arg(code).arg(message));
    const callrules::MissingDevice missing = callrules::missingDevice(code);
    if (missing != callrules::MissingDevice::None) {
        showMissingDevice(missing);
        return;
    }
    const callrules::ErrorOutcome outcome = callrules::errorOutcome(code, message);
    m_statusLabel->setText(outcome.status);
    if (outcome.fatal) {
        closeAfter(CallTimings::current().fatalCloseMs);
        return;
    }
    // The label is the timer's context object, so the notice is dropped if the label is destroyed
    // first.
    QTimer::singleShot(CallTimings::current().deviceNoticeMs, m_statusLabel,
                       [label = m_statusLabel] { label->setText(QStringLiteral("通话中")); });
}

void CallWindow::onRemoteVideoStarted(const QString &uid)
{
    m_remoteView->clear();
    m_remoteView->setStyleSheet(
        palette::sheet("background-color: $callVideoOn; border-radius: 12px;"));
    // toUInt() yields 0 for a uid that is not a decimal number or does not fit 32 bits. winId()
    // gives the view a native window for the engine to draw in.
    m_rtc->setupRemoteVideo(uid.toUInt(), m_remoteView->winId());
}

void CallWindow::onRemoteVideoStopped()
{
    m_remoteView->setText(QStringLiteral("对方已关闭视频"));
    m_remoteView->setStyleSheet(
        palette::sheet("background-color: $callBackground; border-radius: 12px; "
                       "color: $callVideoOffText; font-size: 13px;"));
}

// One flag serves the camera in a video call and the microphone in a voice call. The highlighted
// style here means switched off, the reverse of toggleSpeaker(), where it means on.
void CallWindow::toggleMedia()
{
    m_mediaOff = !m_mediaOff;
    if (m_video)
        m_rtc->setCameraMuted(m_mediaOff);
    else
        m_rtc->setMicrophoneMuted(m_mediaOff);
    const QString icon = m_video ? QStringLiteral("camera") : QStringLiteral("mic");
    m_mediaButton->setStyleSheet(m_mediaOff ? callstyles::activeButton()
                                            : callstyles::normalButton());
    m_mediaButton->setIcon(paintCallIcon(icon, m_mediaOff ? dark() : white()));
    if (m_video)
        m_mediaCaption->setText(m_mediaOff ? QStringLiteral("摄像头已关")
                                           : QStringLiteral("摄像头已开"));
    else
        m_mediaCaption->setText(m_mediaOff ? QStringLiteral("麦克风已关")
                                           : QStringLiteral("麦克风已开"));
}

void CallWindow::toggleSpeaker()
{
    // Flipped first, so the engine call, style, icon and caption below all read the new state.
    m_speakerOn = !m_speakerOn;
    m_rtc->setSpeakerEnabled(m_speakerOn);
    m_speakerButton->setStyleSheet(m_speakerOn ? callstyles::activeButton()
                                               : callstyles::normalButton());
    m_speakerButton->setIcon(
        paintCallIcon(QStringLiteral("speaker"), m_speakerOn ? dark() : white()));
    m_speakerCaption->setText(m_speakerOn ? QStringLiteral("扬声器已开")
                                          : QStringLiteral("扬声器已关"));
}

// The device's button says it is missing and no longer switches anything. The first column
// stands for what this side sends: a video call's camera toggle tells a missing microphone too.
void CallWindow::showMissingDevice(callrules::MissingDevice missing)
{
    QString text = callrules::missingDeviceText(missing);
    QPushButton *button = m_speakerButton;
    QLabel *caption = m_speakerCaption;
    QString icon = QStringLiteral("speaker");
    if (missing != callrules::MissingDevice::Speaker) {
        button = m_mediaButton;
        caption = m_mediaCaption;
        icon = m_video ? QStringLiteral("camera") : QStringLiteral("mic");
        // The list keeps one line per missing device: a repeated error adds nothing, while a
        // missing microphone after the camera makes a two-line caption.
        if (!m_missingMedia.contains(text))
            m_missingMedia.append(text);
        text = m_missingMedia.join(QLatin1Char('\n'));
    }
    // A disabled button emits no clicked(), so toggleMedia() and toggleSpeaker() cannot overwrite
    // the caption and style set here.
    button->setEnabled(false);
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(callstyles::normalButton());
    button->setIcon(paintCallIcon(icon, palette::colour(palette::kCallHint)));
    caption->setText(text);
}

void CallWindow::minimise()
{
    // Hiding the modal window also lifts its block on the main window, which stays usable while
    // run()'s loop goes on.
    hide();
    // The bar is made at the first minimise and reused afterwards. It is a child of the main
    // window, so it does not go with this dialog; run() deletes it.
    if (!m_bar) {
        m_bar = new QPushButton(m_mainWindow);
        m_bar->setObjectName(QStringLiteral("callBar"));
        m_bar->setCursor(Qt::PointingHandCursor);
        m_bar->setFixedHeight(kBarHeight);
        m_bar->setStyleSheet(callstyles::callBar());
        connect(m_bar, &QPushButton::clicked, this, &CallWindow::restore);
    }
    m_bar->setText(buttonText(callrules::barText(m_peerName, m_durationText)));
    // Fits the width to the text before the position is worked out from it: in a 1000 px wide main
    // window a 160 px bar lands at x = 1000 - 160 - 24 = 816.
    m_bar->adjustSize();
    m_bar->setFixedHeight(kBarHeight);
    m_bar->move(m_mainWindow->width() - m_bar->width() - kBarRightGap, kBarTop);
    m_bar->show();
    m_bar->raise();
}

// Reached only by clicking the bar, so m_bar exists here. Showing the dialog again makes it block
// the main window as before.
void CallWindow::restore()
{
    show();
    raise();
    activateWindow();
    m_bar->hide();
}

// The inChannel check lets several ends of the same call come through here without ending it again
// once the channel has been left.
void CallWindow::endRtc()
{
    if (m_rtc->inChannel)
        m_rtc->endCall();
}

// Several ends can follow each other, for example remoteUserLeft, then callEnded, then a click on
// hang-up during the closing wait. The first record wins and the later ones are dropped.
void CallWindow::writeRecord(int status, int duration)
{
    if (m_recordSent)
        return;
    m_recordSent = true;
    m_messages->sendCallRecord(m_peerAccid, m_video, status, duration);
}

// Seconds of wall-clock time since markConnected(), for instance 1065 - 1000 = 65. It has meaning
// only once callConnected is set, which its callers check first.
int CallWindow::talkTime() const
{
    return int(clock::now().toSecsSinceEpoch() - m_state.callStartTime);
}

// Sets m_closing at once, so that a join completing during the wait does not replace the final
// status.
void CallWindow::closeAfter(int ms)
{
    m_closing = true;
    // With this window as context the call is dropped if it is destroyed first. accept() emits
    // finished, which ends run()'s loop even while the window is minimised.
    QTimer::singleShot(ms, this, [this] { accept(); });
}
