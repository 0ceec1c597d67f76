#include "core/AvatarLoader.h"

#include "core/AtomicFile.h"
#include "core/Paths.h"

#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

namespace {

QString cacheFileOf(const QString &url)
{
    return paths::avatarCacheDir() + QLatin1Char('/') + paths::urlCacheName(url);
}

// Every key of a URL starts with this, whatever the style.
QString keyPrefix(const QString &url)
{
    return url + QLatin1Char('@');
}

QString keyOf(const QString &url, const AvatarLoader::Style &style)
{
    return keyPrefix(url) + QStringLiteral("%1/%2%3")
                                .arg(style.size)
                                .arg(style.radius)
                                .arg(style.cropCentre ? QLatin1Char('c') : QLatin1Char('s'));
}

bool fileHoldsExactly(const QString &filePath, const QByteArray &bytes)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.size() == bytes.size() && file.readAll() == bytes;
}

void show(QLabel *label, const QPixmap &picture, const AvatarLoader::Style &style)
{
    label->setPixmap(picture);
    if (!style.framesLabel)
        return;
    label->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(style.radius));
    label->setText(QString());
}

// The picture scaled to cover the square; cut to its centred square, or squeezed into it whole.
void paintCovering(QPainter &painter, const QPixmap &picture, const AvatarLoader::Style &style)
{
    const int size = style.size;
    const QPixmap covering =
        picture.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (!style.cropCentre) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, size, size), covering);
        return;
    }
    const int side = qMin(covering.width(), covering.height());
    painter.drawPixmap(
        0, 0,
        covering.copy((covering.width() - side) / 2, (covering.height() - side) / 2, side, side));
}

} // namespace

AvatarLoader::Style AvatarLoader::rowStyle()
{
    return Style();
}

AvatarLoader::Style AvatarLoader::windowStyle(int size, int radius)
{
    Style style;
    style.size = size;
    style.radius = radius;
    style.cropCentre = true;
    style.framesLabel = true;
    style.retriesFailed = true;
    return style;
}

AvatarLoader *AvatarLoader::instance()
{
    static AvatarLoader *loader = new AvatarLoader(nullptr, LimitedDownloader::instance());
    return loader;
}

AvatarLoader::AvatarLoader(QObject *parent, LimitedDownloader *downloader)
    : QObject(parent)
    , m_downloader(downloader ? downloader : new LimitedDownloader(this))
{}

AvatarLoader::~AvatarLoader() = default;

void AvatarLoader::setNetworkManager(QNetworkAccessManager *manager)
{
    m_downloader->setNetworkManager(manager);
}

QNetworkAccessManager *AvatarLoader::networkManager() const
{
    return m_downloader->networkManager();
}

QPixmap AvatarLoader::shaped(const QPixmap &picture, const Style &style)
{
    QPixmap result(style.size, style.size);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, style.size, style.size), style.radius, style.radius);
    painter.setClipPath(clip);
    paintCovering(painter, picture, style);
    painter.end();
    return result;
}

void AvatarLoader::load(QLabel *label, const QString &url, const QString &fallbackText,
                        const Style &style)
{
    if (!label)
        return;
    // The same text again leaves a shown picture in place until the new one comes.
    if (!fallbackText.isEmpty())
        label->setText(fallbackText);
    if (url.isEmpty())
        return;
    const QString key = keyOf(url, style);
    const QPixmap cached = cachedPicture(url, key, style);
    const bool shown = !cached.isNull();
    if (shown)
        show(label, cached, style);
    else if (!style.retriesFailed && m_failed.contains(url))
        return;
    if (shown && m_requested.contains(key))
        return;
    if (!QUrl(url, QUrl::TolerantMode).isValid()) {
        if (!shown)
            qDebug().noquote() << "[loadAvatarImage] URL无效:" << url;
        return;
    }
    download(label, url, key, style);
}

QPixmap AvatarLoader::picture(const QString &url, const Style &style)
{
    if (url.isEmpty())
        return QPixmap();
    const QString key = keyOf(url, style);
    const QPixmap cached = cachedPicture(url, key, style);
    if (!m_requested.contains(key) && !m_failed.contains(url) &&
        QUrl(url, QUrl::TolerantMode).isValid())
        download(nullptr, url, key, style);
    return cached;
}

QPixmap AvatarLoader::cachedPicture(const QString &url, const QString &key, const Style &style)
{
    if (const auto hit = m_pictures.constFind(key); hit != m_pictures.constEnd())
        return *hit;
    const QImage fromDisk =
        m_downloader->readCachedPicture(cacheFileOf(url), LimitedDownloader::Kind::Avatar);
    if (fromDisk.isNull())
        return QPixmap();
    const QPixmap picture = shaped(QPixmap::fromImage(fromDisk), style);
    m_pictures.insert(key, picture);
    return picture;
}

void AvatarLoader::download(QLabel *label, const QString &url, const QString &key,
                            const Style &style)
{
    m_requested.insert(key);
    const auto done = [this, target = QPointer<QLabel>(label), url, key,
                       style](const LimitedDownloader::Result &result) {
        onDownloaded(result, target, url, key, style);
        emit downloadFinished(url);
    };
    if (m_downloader->get(url, LimitedDownloader::Kind::Avatar, this, done))
        ++m_pending;
}

void AvatarLoader::onDownloaded(const LimitedDownloader::Result &result, QLabel *label,
                                const QString &url, const QString &key, const Style &style)
{
    --m_pending;
    if (result.transferFailed()) {
        qDebug().noquote() << "[loadAvatarImage] 头像下载失败:" << url
                           << "error:" << result.errorText;
        m_failed.insert(url);
        return;
    }
    if (!result.ok()) {
        qDebug().noquote() << "[loadAvatarImage] 图片数据解析失败:" << url
                           << "data size:" << result.receivedBytes;
        return;
    }
    const QString filePath = cacheFileOf(url);
    if (fileHoldsExactly(filePath, result.bytes)) {
        // Unchanged. A label whose download overlapped another one for the same URL takes the
        // picture that download left in memory.
        const auto cached = m_pictures.constFind(key);
        if (label && cached != m_pictures.constEnd())
            show(label, *cached, style);
        return;
    }
    atomicfile::write(filePath, result.bytes);
    m_failed.remove(url);
    evictAllStyles(url);
    const QPixmap finished = shaped(QPixmap::fromImage(result.image), style);
    m_pictures.insert(key, finished);
    if (label)
        show(label, finished, style);
}

void AvatarLoader::evictAllStyles(const QString &url)
{
    const QString prefix = keyPrefix(url);
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        if (it.key().startsWith(prefix))
            it = m_pictures.erase(it);
        else
            ++it;
    }
}
