/*
 * Shows the modal ringing dialog and turns its outcome into a signaling message. The constructor
 * stacks the avatar, name, subtitle and buttons; run() then listens for ended calls and blocks in
 * exec(). The two buttons tell the signaling service first and close the dialog after, while an
 * end of the invitation's own channel closes it without sending anything. On an answer, answered()
 * is emitted from inside exec(), so directly connected handlers finish before run() returns.
 */
#include "calls/IncomingCallDialog.h"

#include "calls/CallIcon.h"
#include "calls/CallSignaling.h"
#include "calls/CallStyles.h"
#include "core/Palette.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The tile sits centred in the block: 20 + 110 + 20 = 150. The offset has to follow when either
// side changes.
constexpr int kBlockSide = 150;
constexpr int kTileSide = 110;
constexpr int kTileOffset = 20;
constexpr int kButtonSide = 68;
constexpr int kIconSide = 28;
constexpr int kPulseMs = 1400;

QLabel *centred(const QString &text, const QString &style, const char *name,
                QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    // Names come from outside, and a QLabel left to detect the format would render one that looks
    // like HTML as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    label->setObjectName(QLatin1String(name));
    return label;
}

// One ring whose opacity goes from `from` to `middle` at the half and back, for ever.
void pulse(QLabel *ring, qreal from, qreal middle, QObject *owner)
{
    // The ring owns its effect and `owner` the animation. With 0.9 and 0.2 the opacity falls to
    // 0.2 at 700 ms and is back at 0.9 at 1400 ms; equal first and last values keep the endless
    // loop from jumping.
    auto *effect = new QGraphicsOpacityEffect(ring);
    effect->setOpacity(from);
    ring->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", owner);
    animation->setDuration(kPulseMs);
    animation->setKeyValueAt(0, from);
    animation->setKeyValueAt(0.5, middle);
    animation->setKeyValueAt(1, from);
    animation->setLoopCount(-1);
    animation->start();
}

} // namespace

IncomingCallDialog::IncomingCallDialog(CallSignaling *signaling,
                                       const callrules::Invitation &invitation,
                                       const QString &displayName, QWidget *parent)
    : QDialog(parent)
    , m_signaling(signaling)
    , m_invitation(invitation)
{
    const bool video = callrules::isVideo(invitation.callType);
    setWindowTitle(video ? QStringLiteral("视频来电") : QStringLiteral("语音来电"));
    setFixedSize(360, 500);
    // setWindowFlags() replaces the whole set, so Qt::Dialog has to be named again. It also hides
    // a window already shown, so it belongs here, before exec().
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setStyleSheet(palette::sheet("QDialog { background-color: $callBackground; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 72, 0, 48);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(buildAvatar(displayName), 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addWidget(centred(callrules::shownName(displayName),
                              palette::sheet("font-size: 22px; font-weight: 700; color: "
                                             "$callName; background: transparent;"),
                              "incomingNameLabel"));
    layout->addSpacing(10);
    layout->addWidget(centred(video ? QStringLiteral("邀请你进行视频通话")
                                    : QStringLiteral("邀请你进行语音通话"),
                              palette::sheet("font-size: 13px; color: $callStatus; "
                                             "background: transparent;"),
                              "incomingSubtitle"));
    layout->addStretch();
    layout->addLayout(buildButtons());
}

QWidget *IncomingCallDialog::buildAvatar(const QString &displayName)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("incomingAvatarBlock"));
    block->setFixedSize(kBlockSide, kBlockSide);
    block->setStyleSheet(QStringLiteral("background: transparent;"));
    // The labels are placed by move(), not by a layout, because they share one spot; siblings made
    // later are stacked above earlier ones.
    const auto tile = [block](const QString &text, const QString &style, const char *name) {
        QLabel *label = centred(text, style, name, block);
        label->setFixedSize(kTileSide, kTileSide);
        label->move(kTileOffset, kTileOffset);
        return label;
    };
    QLabel *outer = tile(QString(),
                         palette::sheet("background: transparent; border: 2px solid $callRing; "
                                        "border-radius: 28px;"),
                         "incomingRing");
    QLabel *inner = tile(QString(),
                         palette::sheet("background: transparent; border: 2px solid "
                                        "$callRingFaint; border-radius: 28px;"),
                         "incomingRingFaint");
    tile(callrules::letterOf(displayName),
         palette::sheet("background: $callButton; border-radius: 28px; border: 1px solid "
                        "$callBorder;color: $callActive; font-size: 40px; font-weight: 700;"),
         "incomingLetter");
    // The rings pulse in opposite phase: halfway through the cycle the outer one is at 0.2 while
    // the inner one is at 0.8.
    pulse(outer, 0.9, 0.2, this);
    pulse(inner, 0.2, 0.8, this);
    return block;
}

QHBoxLayout *IncomingCallDialog::buildButtons()
{
    // The row and its columns have no parent yet; the dialog takes them over when the constructor
    // adds the row to its layout.
    auto *row = new QHBoxLayout;
    row->setSpacing(64);
    row->setAlignment(Qt::AlignCenter);
    const auto column = [this, row](const QString &style, const QString &caption,
                                    const char *name) {
        auto *widget = new QWidget;
        widget->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->setAlignment(Qt::AlignCenter);
        auto *button = new QPushButton;
        button->setObjectName(QLatin1String(name));
        button->setFixedSize(kButtonSide, kButtonSide);
        button->setIcon(paintCallIcon(QStringLiteral("phone"), QColor(Qt::white)));
        button->setIconSize(QSize(kIconSide, kIconSide));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(style);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        layout->addWidget(centred(caption, callstyles::caption(), "incomingCaption"));
        row->addWidget(widget);
        return button;
    };
    // This local hides QDialog::reject() for the rest of the function.
    QPushButton *reject =
        column(callstyles::hangupButton(), QStringLiteral("拒绝"), "incomingRejectButton");
    QPushButton *answer =
        column(callstyles::answerButton(), QStringLiteral("接听"), "incomingAnswerButton");
    connect(reject, &QPushButton::clicked, this, &IncomingCallDialog::onReject);
    connect(answer, &QPushButton::clicked, this, &IncomingCallDialog::onAnswer);
    return row;
}

int IncomingCallDialog::run()
{
    // The connection is kept so that it can be cut once exec() returns; an end heard after that no
    // longer reaches this dialog.
    const QMetaObject::Connection cancel =
        connect(m_signaling, &CallSignaling::callEnded, this,
                [this](const QString &channelId, const QString &) { onCallEnded(channelId); });
    const int result = exec();
    disconnect(cancel);
    if (result == QDialog::Rejected)
        qDebug().noquote() << "[MainWindow] 拒绝了来电";
    return result;
}

void IncomingCallDialog::onReject()
{
    m_signaling->rejectCallInvite(m_invitation.channelId, m_invitation.callerAccid,
                                  m_invitation.requestId);
    reject();
}

void IncomingCallDialog::onAnswer()
{
    m_signaling->acceptCallInvite(m_invitation.channelId, m_invitation.callerAccid,
                                  m_invitation.requestId, m_invitation.nertcChannelName);
    // accept() only hides the dialog and asks its loop to quit; exec() returns after this slot
    // has. Closing before the signal takes the ringing window off the screen before a handler
    // opens the call window.
    accept();
    emit answered();
}

void IncomingCallDialog::onCallEnded(const QString &channelId)
{
    // The signal may carry another channel's id, which must not stop this ringing. The reject()
    // below is QDialog's, not onReject(): the call is already over, so no rejection is sent.
    if (channelId != m_invitation.channelId)
        return;
    qDebug().noquote() << "[MainWindow] 主叫方已取消，关闭来电弹窗";
    reject();
}
