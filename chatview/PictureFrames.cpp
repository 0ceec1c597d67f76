/*
 * Decodes, scales and frames pictures on a small thread pool and hands them out from a cache.
 * picture looks in the cache, then among the keys on their way, and only then calls start; the
 * worker posts its image back to finish, which stores it and emits framed, or emits failed when
 * there is no image. The worker touches neither the caches nor the key set, so these need no lock
 * as long as the public methods are called on the thread the object lives in.
 */
#include "chatview/PictureFrames.h"

#include "chatview/ImageBubble.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QJsonObject>
#include <QPointer>

namespace {

// About 290 framed pictures at a ratio of 1, 70 at 2: screens' worth of rows either way.
constexpr int kFramedBudgetKiB = 48 * 1024;
constexpr int kHeadersKept = 20000;
// Decoding and scaling share the machine with the GUI thread: two pictures at a time.
constexpr int kFramingThreads = 2;

int costKiB(const QPixmap &picture)
{
    // Four bytes a pixel, multiplied in 64 bits against overflow: 400x300 is 480000 bytes, so 468.
    // A tiny picture costs 1, since at 0 it would not count towards the budget.
    return std::max(1, int(qint64(picture.width()) * picture.height() * 4 / 1024));
}

// The dimensions the decoded picture will have, its orientation applied as the reader applies it.
QSize dimensionsOf(const QString &path)
{
    QImageReader reader(path);
    QSize size = reader.size();
    // A 4000x3000 file turned by 90 degrees decodes to 3000x4000. The flag is also set in the
    // values for 270 degrees and for the mirrored quarter turns.
    if (reader.autoTransform() &&
        reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QSize placeholderBubble()
{
    return {imagebubble::kPlaceholderWidth, imagebubble::kPlaceholderHeight};
}

} // namespace

PictureFrames *PictureFrames::instance()
{
    // The QPointer turns null when the application deletes the object, so a later call makes a new
    // one instead of returning a dangling pointer.
    static QPointer<PictureFrames> frames;
    if (!frames)
        frames = new PictureFrames(QCoreApplication::instance());
    return frames;
}

PictureFrames::PictureFrames(QObject *parent)
    : QObject(parent)
    , m_framed(kFramedBudgetKiB)
    , m_headers(kHeadersKept)
{
    m_pool.setMaxThreadCount(kFramingThreads);
}

PictureFrames::~PictureFrames()
{
    // The jobs post their pictures to this object.
    m_pool.waitForDone();
}

// Gives for example "/p/a.jpg|1|200x150@2". The ratio is part of the key because the same bubble
// needs more pixels on a denser screen.
QString PictureFrames::keyOf(const QString &path, bool isSelf, const QSize &bubble,
                             qreal ratio) const
{
    return QStringLiteral("%1|%2|%3x%4@%5")
        .arg(path)
        .arg(isSelf ? 1 : 0)
        .arg(bubble.width())
        .arg(bubble.height())
        .arg(ratio);
}

QSize PictureFrames::headerSize(const QString &path)
{
    // A file that gave no dimensions is found here too, as an invalid size, and its header is not
    // read again while the entry is kept.
    if (const QSize *known = m_headers.object(path))
        return *known;
    const QSize size = dimensionsOf(path);
    m_headers.insert(path, new QSize(size));
    return size;
}

QSize PictureFrames::prepare(const QString &path, bool isSelf)
{
    // Called to get the framing started; the picture itself is not needed yet.
    picture(path, isSelf);
    const QSize original = headerSize(path);
    return original.isValid() ? imagebubble::bubbleSize(original) : placeholderBubble();
}

QPixmap PictureFrames::picture(const QString &path, bool isSelf)
{
    const QSize original = headerSize(path);
    const QSize bubble = original.isValid() ? imagebubble::bubbleSize(original) : QSize();
    const qreal ratio = imagebubble::screenRatio();
    const QString key = keyOf(path, isSelf, bubble, ratio);
    if (const QPixmap *kept = m_framed.object(key))
        return *kept;
    if (!m_onTheirWay.contains(key))
        start(key, path, isSelf, ratio);
    return QPixmap();
}

void PictureFrames::start(const QString &key, const QString &path, bool isSelf, qreal ratio)
{
    m_onTheirWay.insert(key);
    m_pool.start([this, key, path, isSelf, ratio] {
        // The worker stays with QImage, as QPixmap belongs to the GUI thread; finish converts the
        // result there.
        const QImage original = QImageReader(path).read();
        const QImage framed =
            original.isNull()
                ? QImage()
                : imagebubble::bubblePicture(imagebubble::scaledImage(original, ratio), isSelf);
        const QSize size = original.size();
        QMetaObject::invokeMethod(
            this, [this, key, path, size, framed] { finish(key, path, size, framed); },
            Qt::QueuedConnection);
    });
}

void PictureFrames::finish(const QString &key, const QString &path, const QSize &original,
                           const QImage &framed)
{
    // Removed on success and failure alike: a key left behind would keep picture from starting
    // that framing again.
    m_onTheirWay.remove(key);
    if (framed.isNull()) {
        emit failed(path);
        return;
    }
    auto *picture = new QPixmap(QPixmap::fromImage(framed));
    imagebubble::logFramed(original, framed.devicePixelRatio(),
                           picture->deviceIndependentSize().toSize());
    // The cache owns the picture from here on and may delete it, so it is not used after this. It
    // is stored before the signal, so that rows asking in answer to it can find it.
    m_framed.insert(key, picture, costKiB(*picture));
    // The parameter framed hides the signal of the same name, hence this->.
    emit this->framed(path);
}

namespace pictureframes {

BubbleSpec fallbackOf(const BubbleSpec &picture)
{
    BubbleSpec fallback = picture;
    fallback.kind = BubbleSpec::Kind::Text;
    fallback.text = bubblespec::pictureFallbackText();
    // Without the reply, addTextBubble has no quote to put above the fallback text; the fields not
    // set here stay as the picture's row had them.
    fallback.reply = QJsonObject();
    return fallback;
}

} // namespace pictureframes
