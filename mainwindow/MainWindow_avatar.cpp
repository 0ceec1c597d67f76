#include "mainwindow/MainWindow.h"

#include "core/Paths.h"
#include "mainwindow/MainWindowRules.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QUrl>

// Avatars of the main window: finished pictures by URL and size for the whole run, the shared
// download cache on disk, and one refresh download per URL and size in a run.

namespace {

QHash<QString, QPixmap> &avatarPixmapCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

QSet<QString> &requestedAvatarKeys()
{
    static QSet<QString> keys;
    return keys;
}

void showAvatar(QLabel *label, const QPixmap &picture, int radius)
{
    label->setPixmap(picture);
    label->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(radius));
    label->setText(QString());
}

// A download that brings the bytes already on disk changes nothing.
bool sameAsCacheFile(const QString &filePath, const QByteArray &body)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray cached = file.readAll();
    return !cached.isEmpty() && cached == body;
}

void evictAllSizes(const QString &url)
{
    const QString prefix = url + QLatin1Char('@');
    QHash<QString, QPixmap> &cache = avatarPixmapCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it.key().startsWith(prefix))
            it = cache.erase(it);
        else
            ++it;
    }
}

} // namespace

void MainWindow::loadAvatar(QLabel *label, const QString &url, const QString &, int size)
{
    if (!label || url.isEmpty())
        return;
    const int radius = mainrules::avatarRadius(size);
    const QString key = mainrules::avatarRequestKey(url, size);
    bool shown = false;
    if (const auto it = avatarPixmapCache().constFind(key); it != avatarPixmapCache().constEnd()) {
        showAvatar(label, *it, radius);
        shown = true;
    }
    const QString filePath = paths::avatarCacheDir() + QLatin1Char('/') + paths::urlCacheName(url);
    if (!shown) {
        // Decoded from the bytes: QPixmap::load would answer from the pixmap cache, which can
        // still hold the picture a download has just replaced.
        QFile file(filePath);
        QPixmap fromDisk;
        if (file.open(QIODevice::ReadOnly) && fromDisk.loadFromData(file.readAll()) &&
            !fromDisk.isNull()) {
            const QPixmap rounded = mainrules::makeRoundedAvatar(size, radius, fromDisk);
            avatarPixmapCache().insert(key, rounded);
            showAvatar(label, rounded, radius);
            shown = true;
        }
    }
    // Without a picture on disk every call fetches, even while another fetch runs.
    if (shown && requestedAvatarKeys().contains(key))
        return;
    requestedAvatarKeys().insert(key);
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    QPointer<QLabel> guarded(label);
    connect(reply, &QNetworkReply::finished, this,
            [guarded, reply, manager, radius, url, key, filePath, size] {
                reply->deleteLater();
                manager->deleteLater();
                if (reply->error() != QNetworkReply::NoError)
                    return;
                const QByteArray body = reply->readAll();
                if (body.isEmpty() || sameAsCacheFile(filePath, body))
                    return;
                QPixmap picture;
                if (!picture.loadFromData(body))
                    return;
                QDir().mkpath(paths::avatarCacheDir());
                QFile file(filePath);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(body);
                file.close();
                evictAllSizes(url);
                const QPixmap rounded = mainrules::makeRoundedAvatar(size, radius, picture);
                avatarPixmapCache().insert(key, rounded);
                if (guarded)
                    showAvatar(guarded, rounded, radius);
            });
}
