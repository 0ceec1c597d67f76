/*
 * Plays a voice message by finding a local file for it and emitting voicePlaybackRequested; the
 * playing itself is left to whoever listens. An attachment plays from the voice cache and is
 * downloaded there first when it is missing, while any other source must be a file already on
 * disk. When no file can be had, no signal is sent.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/MediaRules.h"
#include "core/AtomicFile.h"
#include "core/LimitedDownloader.h"
#include "core/Paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

void MessageDisplayWidget::playVoice(const QString &source)
{
    const voicepill::Source voice = voicepill::parseSource(source);
    if (voice.isAttachment) {
        if (voice.url.isEmpty()) {
            qDebug().noquote() << "[VoiceMessage] 语音附件无 url，无法播放";
            return;
        }
        // Made before the lookup, so that the folder is there when downloadVoice writes into it.
        QDir().mkpath(paths::voiceCacheDir());
        // The path is worked out from the url and extension, so a later press on the same clip
        // finds the file an earlier one left.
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
    // Playback starts from here once the clip is in the cache; after a failed download nothing is
    // written, and the next press tries again.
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
