#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/MediaPill.h"
#include "chatview/MediaRules.h"
#include "chatview/VoiceClickFilter.h"
#include "core/AtomicFile.h"
#include "core/LimitedDownloader.h"
#include "core/Paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>

void MessageDisplayWidget::appendVoiceMessage(const QString &source, int duration, bool isSelf,
                                              const QDateTime &time, bool showTime,
                                              const QString &senderName, const QString &avatarUrl,
                                              const QString &msgId)
{
    BubbleSpec spec = rowSpec(isSelf, time, senderName, avatarUrl, msgId);
    spec.kind = BubbleSpec::Kind::Voice;
    spec.voiceSource = source;
    spec.voiceSeconds = voicepill::secondsOf(duration);
    appendSpec(spec, showTime);
}

void MessageDisplayWidget::addVoiceBubble(const BubbleSpec &spec)
{
    QLabel *mark = mediapill::makeLabel(QStringLiteral("▶"), 14);
    QLabel *length = mediapill::makeLabel(voicepill::lengthText(spec.voiceSeconds), 13);
    QWidget *pill = mediapill::makePill(spec.isSelf, mark, length, 1);
    pill->setFixedWidth(voicepill::width(spec.voiceSeconds));

    QWidget *row = bubblerow::makeRow(pill, createAvatarLabel(spec), spec.isSelf, spec.msgId);
    row->setFixedHeight(row->sizeHint().height());
    addMessageRow(row, spec);

    pill->installEventFilter(new VoiceClickFilter(spec.voiceSource, this));
    installBubbleMenu(pill, spec.msgId, spec.voiceSource, spec.isSelf, QStringLiteral("audio"));
}

void MessageDisplayWidget::playVoice(const QString &source)
{
    const voicepill::Source voice = voicepill::parseSource(source);
    if (voice.isAttachment) {
        if (voice.url.isEmpty()) {
            qDebug().noquote() << "[VoiceMessage] 语音附件无 url，无法播放";
            return;
        }
        QDir().mkpath(paths::voiceCacheDir());
        const QString filePath = voicepill::cacheFile(voice.url, voice.ext);
        if (QFileInfo::exists(filePath)) {
            qDebug().noquote() << "[VoiceMessage] 播放已缓存语音:" << filePath;
            emit voicePlaybackRequested(filePath);
            return;
        }
        qDebug().noquote() << "[VoiceMessage] 下载远端语音:" << voice.url;
        downloadVoice(voice.url, filePath);
        return;
    }
    if (!voice.path.isEmpty() && QFileInfo::exists(voice.path)) {
        qDebug().noquote() << "[VoiceMessage] 播放语音:" << voice.path;
        emit voicePlaybackRequested(voice.path);
        return;
    }
    qDebug().noquote() << "[VoiceMessage] 语音文件不存在:" << source;
}

void MessageDisplayWidget::downloadVoice(const QString &url, const QString &filePath)
{
    const auto done = [this, filePath](const LimitedDownloader::Result &result) {
        if (!result.ok()) {
            qDebug().noquote() << "[VoiceMessage] 语音下载失败:" << result.errorText;
            return;
        }
        // Whole or not at all, so a later press never plays half a clip from the cache.
        if (!atomicfile::write(filePath, result.bytes))
            return;
        qDebug().noquote() << "[VoiceMessage] 语音下载完成，播放:" << filePath;
        emit voicePlaybackRequested(filePath);
    };
    LimitedDownloader::instance()->get(url, LimitedDownloader::Kind::Voice, this, done);
}
