#include "chatview/MessageDisplayWidget.h"

#include "chatview/ImageBubble.h"
#include "chatview/ImageFiles.h"
#include "chatview/ImagePreviewDialog.h"
#include "chatview/PictureFrames.h"
#include "chatview/TranscriptModel.h"
#include "core/AtomicFile.h"
#include "core/LimitedDownloader.h"
#include "core/Paths.h"
#include "core/PictureCopies.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr auto kPictureKind = LimitedDownloader::Kind::Picture;

// A copy of a file whose name has no picture suffix, so the viewer's reader and the desktop
// take it for a picture. Made once per path.
QString viewableCopy(const QString &filePath)
{
    if (imagefiles::isPictureSuffix(QFileInfo(filePath).suffix()))
        return filePath;
    const QString temp = QDir::tempPath() + QStringLiteral("/nuvarin_view_") +
                         paths::urlCacheName(filePath) + QStringLiteral(".png");
    if (!QFileInfo::exists(temp))
        QFile::copy(filePath, temp);
    return QFileInfo::exists(temp) ? temp : filePath;
}

// The framed picture of a row whose picture is given or downloaded.
QPixmap framedPicture(const QPixmap &original, bool isSelf)
{
    const QPixmap scaled = imagebubble::scaledImage(original);
    const QPixmap framed = imagebubble::bubblePicture(scaled, isSelf);
    imagebubble::logFramed(original.size(), scaled.devicePixelRatio(),
                           framed.deviceIndependentSize().toSize());
    return framed;
}

} // namespace

void MessageDisplayWidget::appendPicture(const BubbleSpec &rowSpec, const QPixmap *picture)
{
    if (picture ? picture->isNull() : rowSpec.imagePath.isEmpty()) {
        appendText(pictureframes::fallbackOf(rowSpec));
        return;
    }
    qDebug().noquote() << "[MessageDisplay] appendImage filePath:" << rowSpec.imagePath
                       << "isSelf:" << (rowSpec.isSelf ? "true" : "false");
    TranscriptRow row = messageRow(rowSpec);
    // A file's picture is framed by PictureFrames once the row comes near the view; a file that
    // turns out to hold none becomes the fallback text then.
    if (picture)
        row.picture = framedPicture(*picture, rowSpec.isSelf);
    addMessage(std::move(row));
}

void MessageDisplayWidget::appendRemotePicture(const BubbleSpec &rowSpec)
{
    QDir().mkpath(paths::imageCacheDir());
    const QString &url = rowSpec.imageUrl;
    const QString basePath = imagefiles::cacheBasePath(url);
    const QString cached = imagefiles::cachedFile(basePath);
    TranscriptRow row = messageRow(rowSpec);
    LimitedDownloader *downloader = LimitedDownloader::instance();
    if (!cached.isEmpty()) {
        const QImage picture = downloader->readCachedPicture(cached, kPictureKind);
        if (!picture.isNull()) {
            picturecopies::keepFileLater(m_pictureFolder, rowSpec.msgId, cached);
            row.message.imagePath = cached;
            row.picture = framedPicture(QPixmap::fromImage(picture), rowSpec.isSelf);
            addMessage(std::move(row));
            return;
        }
    }
    // No menu and no click until the picture is here: there is nothing to open or save yet.
    row.picture = imagebubble::placeholderPicture();
    row.placeholder = true;
    beginAppend(rowSpec.time);
    const quint64 key = m_model->rowAt(addRow(std::move(row))).key;
    afterAppend(rowSpec.isSelf);

    qDebug().noquote() << "[RemoteImage] 下载远端图片:" << url;
    const QString folder = m_pictureFolder;
    const QString msgId = rowSpec.msgId;
    downloader->get(url, kPictureKind, this,
                    [this, basePath, key, folder, msgId](const LimitedDownloader::Result &result) {
                        onRemotePicture(result, basePath, folder, msgId, key);
                    });
}

void MessageDisplayWidget::onRemotePicture(const LimitedDownloader::Result &result,
                                           const QString &basePath, const QString &folder,
                                           const QString &msgId, quint64 key)
{
    if (result.transferFailed()) {
        qDebug().noquote() << "[RemoteImage] 图片下载失败:" << result.errorText;
        return;
    }
    if (!result.ok()) {
        qDebug().noquote() << "[RemoteImage] 图片数据解析失败, size:" << result.receivedBytes;
        return;
    }
    picturecopies::keepBytesLater(folder, msgId, result.bytes);
    QString filePath = basePath + QLatin1Char('.') + detectImageSuffix(result.bytes);
    // Whole or not at all: the bubble's path names a complete file or nothing.
    if (!atomicfile::write(filePath, result.bytes)) {
        qDebug().noquote() << "[RemoteImage] 图片缓存写入失败:" << filePath;
        filePath.clear();
    }
    replacePlaceholder(key, QPixmap::fromImage(result.image), filePath);
}

void MessageDisplayWidget::replacePlaceholder(quint64 key, const QPixmap &picture,
                                              const QString &filePath)
{
    const int row = m_model->rowOfKey(key);
    if (row < 0)
        return;
    // The bubble takes the placeholder's place; the failure mark stays as it is now.
    const QPixmap framed = framedPicture(picture, m_model->rowAt(row).message.isSelf);
    m_model->change(
        row,
        [&](TranscriptRow &r) {
            r.picture = framed;
            r.placeholder = false;
            r.message.imagePath = filePath;
        },
        true);
    qDebug().noquote() << "[RemoteImage] 图片下载完成并已显示:" << filePath;
}

void MessageDisplayWidget::onImageClicked(const QString &filePath, const QString &sentName)
{
    if (filePath.isEmpty())
        return;
    openImageViewer({viewableCopy(filePath)}, 0, {sentName});
}

void MessageDisplayWidget::openImageViewer(const QStringList &paths, int index,
                                           const QStringList &sentNames)
{
    if (paths.isEmpty())
        return;
    auto *viewer = new ImagePreviewDialog(paths, index, window());
    viewer->setSentNames(sentNames);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->showMaximized();
}
