#include "chatview/MessageDisplayWidget.h"

#include "chatview/MediaRules.h"
#include "core/AtomicFile.h"
#include "core/Paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Voice downloads of every view share one manager for the whole run.
QNetworkAccessManager *voiceNetwork()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return manager;
}

} // namespace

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
    QNetworkReply *reply = voiceNetwork()->get(QNetworkRequest(QUrl(url)));
    connect(reply, &QNetworkReply::finished, this, [this, reply, filePath] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qDebug().noquote() << "[VoiceMessage] 语音下载失败:" << reply->errorString();
            return;
        }
        // Whole or not at all, so a later press never plays half a clip from the cache.
        if (!atomicfile::write(filePath, reply->readAll()))
            return;
        qDebug().noquote() << "[VoiceMessage] 语音下载完成，播放:" << filePath;
        emit voicePlaybackRequested(filePath);
    });
}
