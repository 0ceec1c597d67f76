/*
 * Serves avatar pictures from memory, then from the disk cache, and refreshes them from the
 * network. load(), fetch() and picture() differ in where the result goes, but share
 * cachedPicture() for the lookup and download() for the transfer. m_pictures and m_requested are
 * keyed by URL and style, while m_failed and the disk file go by URL alone. onDownloaded() stores
 * new bytes, drops the URL's old pictures and delivers the new one; downloadFinished comes after
 * that, so a painter asking again finds the result.
 */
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

// The file holds the downloaded bytes, not a shaped picture, so one file serves the URL in all
// styles.
QString cacheFileOf(const QString &url)
{
    return paths::avatarCacheDir() + QLatin1Char('/') + paths::urlCacheName(url);
}

// Every key of a URL starts with this, whatever the style.
QString keyPrefix(const QString &url)
{
    return url + QLatin1Char('@');
}

// Only what changes the pixels goes into the key: the row style gives url@32/7s, windowStyle(40,
// 8) gives url@40/8c. Styles that differ just in framesLabel or retriesFailed share one picture
// and one m_requested entry.
QString keyOf(const QString &url, const AvatarLoader::Style &style)
{
    const QLatin1Char fit = !style.cropCentre   ? QLatin1Char('s')
                            : style.cropTopLeft ? QLatin1Char('t')
                                                : QLatin1Char('c');
    return keyPrefix(url) + QStringLiteral("%1/%2%3").arg(style.size).arg(style.radius).arg(fit);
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

// The picture scaled to cover the square; cut to its centred or top-left square, or squeezed
// into it whole.
void paintCovering(QPainter &painter, const QPixmap &picture, const AvatarLoader::Style &style)
{
    // A 200 × 100 picture at size 32 scales to 64 × 32. The centred cut starts at x = (64 - 32) /
    // 2 = 16, the top-left cut at 0; without cropCentre the whole 64 × 32 is squeezed into 32 ×
    // 32.
    const int size = style.size;
    const QPixmap covering =
        picture.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (!style.cropCentre) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, size, size), covering);
        return;
    }
    const int side = qMin(covering.width(), covering.height());
    const QPoint from = style.cropTopLeft
                            ? QPoint(0, 0)
                            : QPoint((covering.width() - side) / 2, (covering.height() - side) / 2);
    painter.drawPixmap(0, 0, covering.copy(QRect(from, QSize(side, side))));
}

// What a download brings reaches the label while it lives.
AvatarLoader::PictureDone labelTarget(QLabel *label, const AvatarLoader::Style &style)
{
    return [target = QPointer<QLabel>(label), style](const QPixmap &picture, const QString &) {
        // A failed refresh brings a null picture, so the label keeps the text or cached picture it
        // shows.
        if (target && !picture.isNull())
            show(target, picture, style);
    };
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
    // A new pixmap's content is undefined; the fill leaves the corners outside the clip
    // transparent.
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
    // Being requested is not enough to stop here: a label without a picture starts a download of
    // its own even while another one for the key is running, because each download delivers to one
    // target.
    if (shown && m_requested.contains(key))
        return;
    if (!QUrl(url, QUrl::TolerantMode).isValid()) {
        if (!shown)
            qDebug().noquote() << "[loadAvatarImage] URL无效:" << url;
        return;
    }
    download(labelTarget(label, style), url, key, style);
}

void AvatarLoader::fetch(const QString &url, const Style &style, QObject *context,
                         PictureDone done)
{
    if (url.isEmpty() || !done)
        return;
    // The QPointer guards the immediate call and the later one alike. With a null context done is
    // never called, though a download can still start.
    PictureDone guarded = [owner = QPointer<QObject>(context), done](const QPixmap &picture,
                                                                      const QString &failure) {
        if (owner)
            done(picture, failure);
    };
    const QString key = keyOf(url, style);
    const QPixmap cached = cachedPicture(url, key, style);
    if (!cached.isNull()) {
        // The refresh below can call done a second time, with a null picture if it fails, so done
        // must cope with a failure after a success.
        guarded(cached, QString());
        if (m_requested.contains(key))
            return;
    } else if (!style.retriesFailed && m_failed.contains(url)) {
        return;
    }
    if (!QUrl(url, QUrl::TolerantMode).isValid()) {
        if (cached.isNull())
            guarded(QPixmap(), QStringLiteral("invalid URL"));
        return;
    }
    download(std::move(guarded), url, key, style);
}

QPixmap AvatarLoader::picture(const QString &url, const Style &style)
{
    if (url.isEmpty())
        return QPixmap();
    const QString key = keyOf(url, style);
    const QPixmap cached = cachedPicture(url, key, style);
    // Keys are not removed from m_requested, so repaints start at most one download per URL and
    // style. The m_failed check also stops a style not yet requested when another style's download
    // of the URL failed. The empty target is fine: the picture goes into memory and
    // downloadFinished brings the painter back.
    if (!m_requested.contains(key) && !m_failed.contains(url) &&
        QUrl(url, QUrl::TolerantMode).isValid())
        download(PictureDone(), url, key, style);
    return cached;
}

QPixmap AvatarLoader::cachedPicture(const QString &url, const QString &key, const Style &style)
{
    if (const auto hit = m_pictures.constFind(key); hit != m_pictures.constEnd())
        return *hit;
    // A miss is not remembered, so each call without a picture asks for the disk file again.
    const QImage fromDisk =
        m_downloader->readCachedPicture(cacheFileOf(url), LimitedDownloader::Kind::Avatar);
    if (fromDisk.isNull())
        return QPixmap();
    const QPixmap picture = shaped(QPixmap::fromImage(fromDisk), style);
    m_pictures.insert(key, picture);
    return picture;
}

void AvatarLoader::download(PictureDone deliver, const QString &url, const QString &key,
                            const Style &style)
{
    m_requested.insert(key);
    const auto done = [this, deliver = std::move(deliver), url, key,
                       style](const LimitedDownloader::Result &result) {
        onDownloaded(result, deliver, url, key, style);
        // Emitted after onDownloaded(), so receivers find m_pictures and m_failed already updated.
        emit downloadFinished(url);
    };
    // onDownloaded() takes one off for each callback, so the count holds only if get() calls back
    // once after returning true and not at all after false.
    if (m_downloader->get(url, LimitedDownloader::Kind::Avatar, this, done))
        ++m_pending;
}

void AvatarLoader::onDownloaded(const LimitedDownloader::Result &result, const PictureDone &deliver,
                                const QString &url, const QString &key, const Style &style)
{
    --m_pending;
    const auto fail = [&deliver](const QString &failure) {
        if (deliver)
            deliver(QPixmap(), failure);
    };
    if (result.transferFailed()) {
        qDebug().noquote() << "[loadAvatarImage] 头像下载失败:" << url
                           << "error:" << result.errorText;
        m_failed.insert(url);
        fail(result.errorText);
        return;
    }
    if (!result.ok()) {
        qDebug().noquote() << "[loadAvatarImage] 图片数据解析失败:" << url
                           << "data size:" << result.receivedBytes;
        // Unlike a failed transfer, this does not enter the URL in m_failed, so a later load() or
        // fetch() without a cached picture tries again whatever the style says.
        fail(result.errorText.isEmpty() ? QStringLiteral("not a picture") : result.errorText);
        return;
    }
    const QString filePath = cacheFileOf(url);
    if (fileHoldsExactly(filePath, result.bytes)) {
        // Unchanged, and not decoded again. A target whose download overlapped another one for
        // the same URL takes the picture that download left in memory.
        const QPixmap cached = cachedPicture(url, key, style);
        if (deliver && !cached.isNull())
            deliver(cached, QString());
        return;
    }
    // The URL's other styles lose their memory pictures here and are shaped from the new file at
    // their next lookup.
    atomicfile::write(filePath, result.bytes);
    m_failed.remove(url);
    evictAllStyles(url);
    const QPixmap finished = shaped(QPixmap::fromImage(result.image), style);
    m_pictures.insert(key, finished);
    if (deliver)
        deliver(finished, QString());
}

void AvatarLoader::evictAllStyles(const QString &url)
{
    // The closing '@' keeps a.png from matching the keys of a.png2. A longer URL that itself goes
    // on with '@' does match, which costs it no more than a cached picture.
    const QString prefix = keyPrefix(url);
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        if (it.key().startsWith(prefix))
            it = m_pictures.erase(it);
        else
            ++it;
    }
}
