#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/ClickableLabel.h"
#include "chatview/ImageBubble.h"
#include "chatview/ImageFiles.h"
#include "chatview/ImagePreviewDialog.h"
#include "core/AtomicFile.h"
#include "core/LimitedDownloader.h"
#include "core/Paths.h"
#include "core/PictureCopies.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace {

constexpr auto kPictureKind = LimitedDownloader::Kind::Picture;

ClickableLabel *makeImageLabel(const QString &filePath, const QPixmap &picture, QSize size)
{
    auto *label = new ClickableLabel(filePath);
    label->setPixmap(picture);
    label->setFixedSize(size);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

// The column of an image row: the peer's name when there is one, then the picture.
QWidget *makeImageColumn(QLabel *bubbleLabel, bool isSelf, const QString &senderName)
{
    QWidget *column = bubblerow::makeColumn(imagebubble::kColumnSpacing);
    auto *layout = static_cast<QVBoxLayout *>(column->layout());
    if (!isSelf && !senderName.isEmpty())
        layout->addWidget(bubblerow::makeSenderLabel(senderName), 0, Qt::AlignLeft);
    layout->addWidget(bubbleLabel);
    column->setFixedWidth(bubbleLabel->width());
    return column;
}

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

} // namespace

void MessageDisplayWidget::appendPicture(const BubbleSpec &rowSpec, const QPixmap *picture)
{
    const QPixmap pixmap = picture ? *picture : QPixmap(rowSpec.imagePath);
    if (pixmap.isNull()) {
        // The file went away or does not decode after all: the row's fallback text.
        BubbleSpec fallback = rowSpec;
        fallback.kind = BubbleSpec::Kind::Text;
        fallback.text = bubblespec::pictureFallbackText();
        fallback.reply = QJsonObject();
        appendText(fallback);
        return;
    }
    qDebug().noquote() << "[MessageDisplay] appendImage filePath:" << rowSpec.imagePath
                       << "isSelf:" << (rowSpec.isSelf ? "true" : "false");
    beginAppend(rowSpec.time);
    addImageBubble(pixmap, rowSpec.imagePath, rowSpec);
    afterAppend(rowSpec.isSelf);
}

void MessageDisplayWidget::addImageBubble(const QPixmap &pixmap, const QString &filePath,
                                          const BubbleSpec &rowSpec)
{
    const QPixmap scaled = imagebubble::scaledImage(pixmap);
    const QPixmap picture = imagebubble::bubblePicture(scaled, rowSpec.isSelf);
    const QSize logical = scaled.deviceIndependentSize().toSize();
    const QSize bubbleSize = picture.deviceIndependentSize().toSize();
    qDebug().noquote() << "[ImageBubble] Original:" << pixmap.size()
                       << "DPR:" << scaled.devicePixelRatio() << "Scaled logical:"
                       << QStringLiteral("%1x%2").arg(logical.width()).arg(logical.height())
                       << "Bubble:"
                       << QStringLiteral("%1x%2").arg(bubbleSize.width()).arg(bubbleSize.height());

    ClickableLabel *label = makeImageLabel(filePath, picture, bubbleSize);
    connect(label, &ClickableLabel::clicked, this, &MessageDisplayWidget::onImageClicked);
    installBubbleMenu(label, rowSpec.msgId, filePath, rowSpec.isSelf, QStringLiteral("image"));

    QWidget *column = makeImageColumn(label, rowSpec.isSelf, rowSpec.senderName);
    QWidget *row = bubblerow::makeRow(column, createAvatarLabel(rowSpec), rowSpec.isSelf, rowSpec.msgId);
    row->setFixedHeight(row->sizeHint().height());
    addMessageRow(row, rowSpec);
}

void MessageDisplayWidget::addImagePlaceholder(const BubbleSpec &rowSpec)
{
    // No menu and no click: there is nothing to open or save yet.
    ClickableLabel *label =
        makeImageLabel(QString(), imagebubble::placeholderPicture(),
                       QSize(imagebubble::kPlaceholderWidth, imagebubble::kPlaceholderHeight));
    QWidget *column = makeImageColumn(label, rowSpec.isSelf, rowSpec.senderName);
    QWidget *row = bubblerow::makeRow(column, createAvatarLabel(rowSpec), rowSpec.isSelf, rowSpec.msgId);
    row->setFixedHeight(row->sizeHint().height());
    addMessageRow(row, rowSpec);
}

void MessageDisplayWidget::appendRemotePicture(const BubbleSpec &rowSpec)
{
    beginAppend(rowSpec.time);
    QDir().mkpath(paths::imageCacheDir());
    const QString &url = rowSpec.imageUrl;
    const QString basePath = imagefiles::cacheBasePath(url);
    const QString cached = imagefiles::cachedFile(basePath);
    LimitedDownloader *downloader = LimitedDownloader::instance();
    if (!cached.isEmpty()) {
        const QImage picture = downloader->readCachedPicture(cached, kPictureKind);
        if (!picture.isNull()) {
            picturecopies::keepFileLater(m_pictureFolder, rowSpec.msgId, cached);
            addImageBubble(QPixmap::fromImage(picture), cached, rowSpec);
            afterAppend(rowSpec.isSelf);
            return;
        }
    }
    addImagePlaceholder(rowSpec);
    afterAppend(rowSpec.isSelf);

    qDebug().noquote() << "[RemoteImage] 下载远端图片:" << url;
    const QString folder = m_pictureFolder;
    downloader->get(url, kPictureKind, this,
                    [this, basePath, folder, rowSpec](const LimitedDownloader::Result &result) {
                        onRemotePicture(result, basePath, folder, rowSpec);
                    });
}

void MessageDisplayWidget::onRemotePicture(const LimitedDownloader::Result &result,
                                           const QString &basePath, const QString &folder,
                                           const BubbleSpec &rowSpec)
{
    if (result.transferFailed()) {
        qDebug().noquote() << "[RemoteImage] 图片下载失败:" << result.errorText;
        return;
    }
    if (!result.ok()) {
        qDebug().noquote() << "[RemoteImage] 图片数据解析失败, size:" << result.receivedBytes;
        return;
    }
    picturecopies::keepBytesLater(folder, rowSpec.msgId, result.bytes);
    QString filePath = basePath + QLatin1Char('.') + detectImageSuffix(result.bytes);
    // Whole or not at all: the bubble's path names a complete file or nothing.
    if (!atomicfile::write(filePath, result.bytes)) {
        qDebug().noquote() << "[RemoteImage] 图片缓存写入失败:" << filePath;
        filePath.clear();
    }
    replacePlaceholder(QPixmap::fromImage(result.image), filePath, rowSpec);
}

void MessageDisplayWidget::replacePlaceholder(const QPixmap &picture, const QString &filePath,
                                              BubbleSpec rowSpec)
{
    QWidget *placeholder = findMessageWidget(rowSpec.msgId);
    if (!placeholder)
        return;
    const int index = m_columnLayout->indexOf(placeholder);
    if (index < 0)
        return;
    // The mark may have come or gone since the placeholder was drawn.
    rowSpec.failed = bubblerow::hasFailureMark(placeholder);
    delete m_columnLayout->takeAt(index);
    placeholder->hide();
    placeholder->deleteLater();

    // The bubble takes the placeholder's place, in append and in prepend mode alike.
    const int savedInsertIndex = m_insertIndex;
    m_insertIndex = index;
    addImageBubble(picture, filePath, rowSpec);
    m_insertIndex = savedInsertIndex;
    qDebug().noquote() << "[RemoteImage] 图片下载完成并已显示:" << filePath;
}

void MessageDisplayWidget::onImageClicked(const QString &filePath)
{
    if (filePath.isEmpty())
        return;
    openImageViewer({viewableCopy(filePath)}, 0);
}

void MessageDisplayWidget::openImageViewer(const QStringList &paths, int index)
{
    if (paths.isEmpty())
        return;
    auto *viewer = new ImagePreviewDialog(paths, index, window());
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->showMaximized();
}
