/*
 * Downloads web addresses into memory under size and time limits set per kind, and decodes
 * pictures before handing them over. A request passes the address and pause checks, gets its caps,
 * and ends in one finish handler that turns the reply into a result, remembers a failure and calls
 * back. Failed addresses share one map, which makes later requests for them be refused for a
 * while. The object a request serves bounds its life: once that object is gone, the transfer is
 * aborted and the callback is not run.
 */
#include "core/LimitedDownloader.h"

#include "core/Clock.h"
#include "core/ServerText.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// Past this many remembered failures the expired ones are let go.
constexpr int kPruneAbove = 256;
// Set on a reply aborted because the object it served is gone: not a failure of the address.
const char *const kAbandonedProperty = "nuvarinAbandoned";

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool isPictureKind(LimitedDownloader::Kind kind)
{
    return kind == LimitedDownloader::Kind::Picture || kind == LimitedDownloader::Kind::Avatar;
}

// The address lies below the prefix: same scheme, host and port, a path inside the prefix's and
// no dot segments that would lead out of it.
bool isBelow(const QUrl &address, const QUrl &prefix)
{
    // Ports compare as written, so an address with an explicit 443 does not match a prefix without
    // a port. An address carrying user info is refused.
    if (prefix.isEmpty() || address.scheme() != prefix.scheme() ||
        address.host() != prefix.host() || address.port() != prefix.port() ||
        !address.userInfo().isEmpty())
        return false;
    const QString path = address.path(QUrl::FullyEncoded);
    // The path must equal its own normalized form, which rules out dot segments, and hold no
    // percent sign, so an escaped slash or dot cannot slip through; a path with escaped letters is
    // refused as well.
    return path.startsWith(prefix.path(QUrl::FullyEncoded)) &&
           address.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) == path &&
           !path.contains(QLatin1Char('%'));
}

QString tooLargeText(qint64 maxBytes)
{
    return QStringLiteral("超过 %1 MiB").arg(maxBytes / kMiB);
}

} // namespace

bool LimitedDownloader::Result::transferFailed() const
{
    // Separates trouble in fetching from content that arrived but is no usable picture.
    return failure == Failure::Transfer || failure == Failure::TooLarge ||
           failure == Failure::TimedOut;
}

LimitedDownloader::Limits LimitedDownloader::defaultLimits(Kind kind)
{
    switch (kind) {
    case Kind::Avatar:
        return {kSilenceMs, 20000, 2 * kMiB};
    case Kind::Voice:
        return {kSilenceMs, 60000, 10 * kMiB};
    case Kind::File:
        return {kSilenceMs, 120000, 20 * kMiB};
    case Kind::Picture:
        // Pictures share the return below the switch, which also covers a value outside the enum.
        break;
    }
    return {kSilenceMs, 60000, 20 * kMiB};
}

LimitedDownloader *LimitedDownloader::instance()
{
    // Made on first use and not deleted here, so no destructor runs during static teardown.
    static LimitedDownloader *downloader = new LimitedDownloader;
    return downloader;
}

LimitedDownloader::LimitedDownloader(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    for (Kind kind : {Kind::Picture, Kind::Avatar, Kind::Voice, Kind::File})
        m_limits.insert(int(kind), defaultLimits(kind));
}

LimitedDownloader::~LimitedDownloader() = default;

void LimitedDownloader::setNetworkManager(QNetworkAccessManager *manager)
{
    // The same manager must be turned away here, or the delete below would destroy the one about
    // to be kept. A new one becomes the downloader's child and is owned by it.
    if (!manager || manager == m_network)
        return;
    delete m_network;
    m_network = manager;
    m_network->setParent(this);
}

void LimitedDownloader::setLimits(Kind kind, const Limits &limits)
{
    m_limits.insert(int(kind), limits);
}

LimitedDownloader::Limits LimitedDownloader::limits(Kind kind) const
{
    return m_limits.value(int(kind));
}

void LimitedDownloader::setBearerFor(const QString &prefix, const QByteArray &token)
{
    // The closing slash keeps the match on whole folders: a prefix ending in "/files" becomes
    // "/files/", so "/files2/a" is not below it. An empty prefix switches the token off.
    m_bearerPrefix = prefix.endsWith(QLatin1Char('/')) || prefix.isEmpty()
                         ? QUrl(prefix)
                         : QUrl(prefix + QLatin1Char('/'));
    m_bearerToken = prefix.isEmpty() ? QByteArray() : token;
}

bool LimitedDownloader::isPaused(const QString &url) const
{
    const auto failed = m_failedAt.constFind(url);
    return failed != m_failedAt.constEnd() && clock::now() < failed->addSecs(kFailedPauseSecs);
}

// False means nothing was started: neither the callback nor the finished signal will follow. True
// means the answer comes later through the finish handler.
bool LimitedDownloader::get(const QString &url, Kind kind, QObject *context, Done done)
{
    const QUrl address(url, QUrl::TolerantMode);
    if (!isWebAddress(address)) {
        qDebug().noquote() << "[LimitedDownloader] 不下载此地址:" << servertext::logged(url);
        return false;
    }
    if (isPaused(url)) {
        qDebug().noquote() << "[LimitedDownloader] 地址不久前下载失败，暂不再试:"
                           << servertext::logged(url);
        return false;
    }
    // Without a context the request lasts as long as the downloader itself.
    if (!context)
        context = this;
    const Limits limits = this->limits(kind);
    QNetworkRequest request(address);
    request.setRawHeader("User-Agent", "Ardelix/1.0");
    // This timeout restarts whenever data moves, so a slow trickle could go on indefinitely; the
    // deadline set below bounds the whole transfer.
    request.setTransferTimeout(limits.silenceMs);
    if (!m_bearerToken.isEmpty() && isBelow(address, m_bearerPrefix)) {
        request.setRawHeader("Authorization", "Bearer " + m_bearerToken);
        // The token is for this address alone, never for one it redirects to.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
    }
    QNetworkReply *reply = m_network->get(request);
    replyguard::capSize(reply, limits.maxBytes);
    replyguard::capTime(reply, limits.deadlineMs);
    connect(context, &QObject::destroyed, reply, [reply] {
        // The mark goes on before the abort, because aborting can emit the reply's finished signal
        // at once and the handler reads the mark. The reply is the receiver of this connection, so
        // the connection ends with it.
        reply->setProperty(kAbandonedProperty, true);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, kind, target = QPointer<QObject>(context), done] {
                onFinished(reply, url, kind, target, done);
            });
    return true;
}

void LimitedDownloader::onFinished(QNetworkReply *reply, const QString &url, Kind kind,
                                   QObject *context, const Done &done)
{
    // Deletion waits for the event loop, so the reply can still be read below and every return
    // path is covered.
    reply->deleteLater();
    m_peakBufferedBytes = std::max(m_peakBufferedBytes, replyguard::peakBufferedBytes(reply));
    // An abandoned request still emits its signal, but leaves no failure behind, so the address
    // can be asked for again at once.
    if (reply->property(kAbandonedProperty).toBool() || !context) {
        emit finished(url, false);
        return;
    }
    const Result result = resultOf(reply, kind);
    if (!result.ok()) {
        qDebug().noquote() << "[LimitedDownloader] 下载未通过:" << servertext::logged(url)
                           << "原因:" << result.errorText;
        // Recorded before the callback runs, so a retry made from inside it is refused instead of
        // looping. Bad picture content counts as a failure too.
        rememberFailure(url);
    }
    done(result);
    emit finished(url, result.ok());
}

LimitedDownloader::Result LimitedDownloader::resultOf(QNetworkReply *reply, Kind kind) const
{
    const qint64 maxBytes = limits(kind).maxBytes;
    Result result;
    switch (replyguard::failureOf(reply)) {
    case replyguard::Failure::None:
        break;
    case replyguard::Failure::TooLarge:
        result.failure = Failure::TooLarge;
        result.errorText = tooLargeText(maxBytes);
        return result;
    case replyguard::Failure::TimedOut:
        result.failure = Failure::TimedOut;
        result.errorText = QStringLiteral("请求超时");
        return result;
    case replyguard::Failure::Other:
        result.failure = Failure::Transfer;
        result.errorText = reply->errorString();
        return result;
    }
    QByteArray bytes = reply->readAll();
    result.receivedBytes = bytes.size();
    // The size is checked again on what was actually read; exactly the limit passes.
    if (bytes.size() > maxBytes) {
        result.failure = Failure::TooLarge;
        result.errorText = tooLargeText(maxBytes);
        return result;
    }
    if (isPictureKind(kind)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The decoder reports its reason straight into the result, and the error text is chosen
        // from it. On failure the bytes are not handed over, though their count is.
        result.image = readPicture(&buffer, &result.failure);
        if (!result.ok()) {
            result.errorText = result.failure == Failure::PictureTooLarge
                                   ? QStringLiteral("图片尺寸过大")
                                   : QStringLiteral("不是图片");
            return result;
        }
    }
    // A good picture carries both its decoded image and the original bytes.
    result.bytes = std::move(bytes);
    return result;
}

void LimitedDownloader::rememberFailure(const QString &url)
{
    const QDateTime now = clock::now();
    // Only expired entries go, so the map may stay above 256 while failures are recent. The test
    // is the exact opposite of the one for a pause, so no address still paused is dropped.
    if (m_failedAt.size() > kPruneAbove) {
        for (auto it = m_failedAt.begin(); it != m_failedAt.end();) {
            if (now >= it->addSecs(kFailedPauseSecs))
                it = m_failedAt.erase(it);
            else
                ++it;
        }
    }
    // A repeated failure overwrites the old time and starts the pause anew.
    m_failedAt.insert(url, now);
}

QImage LimitedDownloader::readPicture(QIODevice *device, Failure *failure)
{
    Failure why = Failure::None;
    QImage image;
    QImageReader reader(device);
    // The size is asked for before decoding, so an oversized picture is refused without being
    // decoded. A format that cannot tell its size counts as no picture; a side exactly at the
    // maximum passes.
    const QSize size = reader.canRead() ? reader.size() : QSize();
    if (!size.isValid())
        why = Failure::NotPicture;
    else if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        why = Failure::PictureTooLarge;
    else if (!reader.read(&image))
        why = Failure::NotPicture;
    if (failure)
        *failure = why;
    return why == Failure::None ? image : QImage();
}

QImage LimitedDownloader::readCachedPicture(const QString &filePath, Kind kind) const
{
    // Only a regular file: a FIFO would block the read.
    const QFileInfo info(filePath);
    // The file must fit the same limit as a download of its kind. Every refusal gives a null image
    // without a reason, and no address is paused for it.
    if (!info.isFile() || info.size() > limits(kind).maxBytes)
        return QImage();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return readPicture(&file);
}
