#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/BubbleRules.h"
#include "core/Paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QUrl>

namespace {

// Shared by every view for the whole run: one decode per URL, one refresh per URL, and no
// retry of a URL that failed.
QHash<QString, QPixmap> &memoryCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

QSet<QString> &requestedUrls()
{
    static QSet<QString> urls;
    return urls;
}

QSet<QString> &failedUrls()
{
    static QSet<QString> urls;
    return urls;
}

bool fileHoldsExactly(const QString &filePath, const QByteArray &bytes)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.size() == bytes.size() && file.readAll() == bytes;
}

void writeCacheFile(const QString &filePath, const QByteArray &bytes)
{
    QDir().mkpath(paths::avatarCacheDir());
    QFile file(filePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

QPixmap MessageDisplayWidget::roundedAvatar(const QPixmap &picture)
{
    const int size = bubble::kAvatarSize;
    QPixmap result(size, size);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 7, 7);
    painter.setClipPath(clip);
    const QPixmap covering =
        picture.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawPixmap(QRect(0, 0, size, size), covering);
    return result;
}

QLabel *MessageDisplayWidget::createAvatarLabel(bool isSelf, const QString &senderName,
                                                const QString &avatarUrl)
{
    QLabel *avatar = bubblerow::makeAvatarLabel();
    loadAvatarImage(avatar, avatarUrl, bubble::avatarPlaceholder(isSelf, senderName));
    return avatar;
}

void MessageDisplayWidget::loadAvatarImage(QLabel *label, const QString &url,
                                           const QString &fallbackText)
{
    // Setting the same (empty) text again leaves a shown picture in place until the new one.
    label->setText(fallbackText);
    if (url.isEmpty())
        return;
    const QString filePath = paths::avatarCacheDir() + QLatin1Char('/') + paths::urlCacheName(url);

    bool cached = false;
    const auto hit = memoryCache().constFind(url);
    if (hit != memoryCache().constEnd()) {
        label->setPixmap(hit.value());
        cached = true;
    } else {
        const QPixmap fromDisk(filePath);
        if (!fromDisk.isNull()) {
            const QPixmap avatar = roundedAvatar(fromDisk);
            memoryCache().insert(url, avatar);
            label->setPixmap(avatar);
            cached = true;
        } else if (failedUrls().contains(url)) {
            return;
        }
    }
    if (cached && requestedUrls().contains(url))
        return;
    if (!QUrl(url, QUrl::TolerantMode).isValid()) {
        if (!cached)
            qDebug().noquote() << "[loadAvatarImage] URL无效:" << url;
        return;
    }
    downloadAvatar(label, url, filePath);
}

void MessageDisplayWidget::downloadAvatar(QLabel *label, const QString &url,
                                          const QString &filePath)
{
    requestedUrls().insert(url);
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setRawHeader("User-Agent", "Ardelix/1.0");
    QNetworkReply *reply = m_network->get(request);
    QPointer<QLabel> guard(label);
    connect(reply, &QNetworkReply::finished, this, [reply, guard, url, filePath] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qDebug().noquote() << "[loadAvatarImage] 头像下载失败:" << url
                               << "error:" << reply->errorString();
            failedUrls().insert(url);
            return;
        }
        const QByteArray bytes = reply->readAll();
        if (bytes.isEmpty())
            return;
        if (fileHoldsExactly(filePath, bytes)) {
            // Unchanged, and not decoded again. A row whose download overlapped another one for
            // the same URL still shows its placeholder or an older picture: it takes the one
            // that download left in memory.
            const auto cached = memoryCache().constFind(url);
            if (guard && cached != memoryCache().constEnd())
                guard->setPixmap(cached.value());
            return;
        }
        QPixmap picture;
        if (!picture.loadFromData(bytes)) {
            qDebug().noquote() << "[loadAvatarImage] 图片数据解析失败:" << url
                               << "data size:" << bytes.size();
            return;
        }
        writeCacheFile(filePath, bytes);
        const QPixmap avatar = roundedAvatar(picture);
        memoryCache().insert(url, avatar);
        if (guard)
            guard->setPixmap(avatar);
    });
}

void MessageDisplayWidget::updateMessageAvatar(const QString &msgId, const QString &avatarUrl)
{
    if (avatarUrl.isEmpty())
        return;
    QLabel *label = taggedLabel(msgId, "avatarLabel");
    if (!label || label->property("avatarUrl").toString() == avatarUrl)
        return;
    label->setProperty("avatarUrl", avatarUrl);
    loadAvatarImage(label, avatarUrl, label->text());
}

void MessageDisplayWidget::updatePeerAvatar(const QString &avatarUrl)
{
    if (avatarUrl.isEmpty())
        return;
    for (int i = 0; i < m_columnLayout->count(); ++i) {
        QWidget *row = m_columnLayout->itemAt(i)->widget();
        if (!row || row->property("isSelf").toBool())
            continue;
        const auto labels = row->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (!label->property("avatarLabel").toBool())
                continue;
            if (label->property("avatarUrl").toString() == avatarUrl)
                break;
            label->setProperty("avatarUrl", avatarUrl);
            loadAvatarImage(label, avatarUrl, label->text());
        }
    }
}
