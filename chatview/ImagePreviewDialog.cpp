/*
 * Shows one picture of a list at a time in a modal dialog, decoded when needed and scaled to the
 * window. Resizes, the wheel, the arrow keys and the first show all lead to relayout(), which
 * loads the current path if it is not the loaded one, then fits, zooms and fills the label. Mouse
 * events over the scroll area come in through eventFilter, those on the dialog's own margin
 * through the overrides, and both work on the same pressed, dragged and doubleClicked flags.
 */
#include "chatview/ImagePreviewDialog.h"

#include "chatview/FileActions.h"
#include "chatview/SaveAs.h"
#include "chatview/ViewerRules.h"
#include "core/DarkLooks.h"
#include "core/Palette.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

QSize screenAvailableSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1280, 720);
}

} // namespace

// The index is clamped into the list: 7 of 3 paths becomes 2. An empty list takes 0 directly,
// since its upper bound would be -1, below the lower one.
ImagePreviewDialog::ImagePreviewDialog(const QStringList &paths, int index, QWidget *parent)
    : QDialog(parent)
    , paths(paths)
    , index(paths.isEmpty() ? 0 : qBound(0, index, int(paths.size()) - 1))
{
    setModal(true);
    // The backdrop rule reaches every widget under the viewer, its hint's tip too: the tip
    // takes the program's look so it reads on the dark backdrop.
    setStyleSheet(QStringLiteral("* { background-color: rgba(10,12,16,242); } ") +
                  palette::sheet(darklooks::kToolTipSheet));
    setToolTip(QStringLiteral("滚轮缩放，按住拖动平移，←/→ 切换，ESC 或单击关闭"));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize full = screen->geometry().size();
        resize(int(full.width() * 0.8), int(full.height() * 0.8));
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(viewer::kMargin, viewer::kMargin, viewer::kMargin, viewer::kMargin);
    scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // The label keeps the size relayout() gives it, so a zoomed picture can outgrow the viewport
    // and be panned with the scroll bars.
    scrollArea->setWidgetResizable(false);
    scrollArea->setAlignment(Qt::AlignCenter);
    scrollArea->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // With focus, the scroll area would use the arrow keys for scrolling and they would not reach
    // keyPressEvent.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    scrollArea->viewport()->setFocusPolicy(Qt::NoFocus);
    label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setScaledContents(false);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    scrollArea->setWidget(label);
    layout->addWidget(scrollArea);

    scrollArea->installEventFilter(this);
    scrollArea->viewport()->installEventFilter(this);
    label->installEventFilter(this);

    loadCurrent();
    // The layout has not sized the viewport yet, so the first fit waits for the event loop.
    QTimer::singleShot(0, this, [this] { relayout(); });
}

QString ImagePreviewDialog::currentPath() const
{
    return index >= 0 && index < paths.size() ? paths.at(index) : QString();
}

// Decodes the current path unless it is loaded already. The members change only after a successful
// read, so a failure leaves picture, loadedPath and zoom as they were.
bool ImagePreviewDialog::loadCurrent()
{
    const QString path = currentPath();
    if (path.isEmpty())
        return false;
    if (path == loadedPath && !picture.isNull())
        return true;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The size is asked for before the pixels are read, so the reader can be told to decode at
    // another size. A format that cannot report its size counts as a failure here.
    const QSize size = reader.size();
    if (size.width() < 1 || size.height() < 1)
        return false;
    const QSize decode = viewer::decodeSize(size);
    if (decode != size)
        reader.setScaledSize(decode);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    picture = QPixmap::fromImage(image);
    loadedPath = path;
    // A new picture starts fitted; asking again for the loaded one returns earlier and keeps the
    // user's zoom.
    autoFit = true;
    zoom = 1.0;
    return true;
}

void ImagePreviewDialog::relayout()
{
    if (paths.isEmpty() || !label || !scrollArea)
        return;
    if ((currentPath() != loadedPath || picture.isNull()) && !loadCurrent())
        return;
    const QSize base = viewer::baseSize(scrollArea->viewport()->size(), screenAvailableSize());
    const QSize available = viewer::availableSize(base);
    // The viewport can be too small for a fit while the window is still being laid out. A visible
    // dialog tries again after kRetryMs, with retryPending holding it to one timer; a hidden one
    // waits for showEvent.
    if (available.width() < viewer::kMinAvailable || available.height() < viewer::kMinAvailable) {
        if (!retryPending && isVisible()) {
            retryPending = true;
            QTimer::singleShot(viewer::kRetryMs, this, [this] {
                retryPending = false;
                relayout();
            });
        }
        return;
    }
    retryPending = false;
    const QSize fitted = viewer::fittedSize(picture.size(), available);
    // The zoom goes in by address, so shownSize can adjust the member along with the size it
    // returns.
    const QSize shown = viewer::shownSize(fitted, &zoom);
    // Scaling starts from the decoded picture each time, not from the label's pixmap, so repeated
    // zooming does not add up blur.
    label->setPixmap(picture.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->adjustSize();
}

void ImagePreviewDialog::zoomBy(double factor)
{
    zoom = viewer::zoomedBy(zoom, factor);
    // Scroll bars that come and go with the zoom resize the viewport; with autoFit off,
    // eventFilter queues no relayout for that. Loading another picture turns it on again.
    autoFit = false;
    relayout();
}

// Folds a burst of resizes into one relayout. The zero timer also takes it out of the resize
// event, since setting the pixmap can itself resize the viewport.
void ImagePreviewDialog::scheduleRelayout()
{
    if (resizeLayoutPending)
        return;
    resizeLayoutPending = true;
    QTimer::singleShot(0, this, [this] {
        resizeLayoutPending = false;
        relayout();
    });
}

bool ImagePreviewDialog::eventFilter(QObject *watched, QEvent *event)
{
    const bool watchedArea = watched == scrollArea || watched == scrollArea->viewport();
    if (event->type() == QEvent::Resize && watchedArea && autoFit) {
        scheduleRelayout();
        return false;
    }
    if (watched == scrollArea || watched == scrollArea->viewport() || watched == label) {
        if (handleMouse(event))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Presses, drags, releases and the wheel over the picture; true when the event was used.
bool ImagePreviewDialog::handleMouse(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Kept in global coordinates because the label moves under the pointer while it is panned.
        pressPosition = mouse->globalPosition().toPoint();
        pressScrollValues = QPoint(scrollArea->horizontalScrollBar()->value(),
                                   scrollArea->verticalScrollBar()->value());
        pressed = true;
        dragged = false;
        doubleClicked = false;
        return true;
    }
    case QEvent::MouseMove: {
        if (!pressed)
            return false;
        const QPoint delta =
            static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - pressPosition;
        // A move too short for a drag is used up without panning, so a slightly shaky click still
        // closes the viewer.
        if (!dragged && !viewer::isDrag(delta))
            return true;
        dragged = true;
        // Counted from the values at the press, not from the last move: pressed at 100 and dragged
        // 30 to the right, the bar goes to 70 and the picture follows the pointer.
        scrollArea->horizontalScrollBar()->setValue(pressScrollValues.x() - delta.x());
        scrollArea->verticalScrollBar()->setValue(pressScrollValues.y() - delta.y());
        return true;
    }
    case QEvent::MouseButtonDblClick:
        return secondClick(static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        return endClick(static_cast<QMouseEvent *>(event));
    case QEvent::Wheel:
        zoomBy(static_cast<QWheelEvent *>(event)->angleDelta().y() > 0 ? viewer::kZoomStep
                                                                       : 1.0 / viewer::kZoomStep);
        return true;
    default:
        return false;
    }
}

// The second press of a double-click: the first opened the viewer, so this click closes nothing.
bool ImagePreviewDialog::secondClick(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    // Qt sends the double-click in place of a second press, so pressed is not set here and the
    // release that follows ends no click. The next press clears the flag.
    doubleClicked = true;
    return true;
}

// A left click that neither dragged nor ended a double-click closes the viewer.
bool ImagePreviewDialog::endClick(QMouseEvent *event)
{
    // A release whose press went to another window, such as the one that opened the viewer, ends
    // nothing.
    const bool ends = pressed && event->button() == Qt::LeftButton;
    pressed = false;
    if (!ends)
        return false;
    if (!dragged && !doubleClicked)
        accept();
    doubleClicked = false;
    return true;
}

// Records no position: the dialog has no move handler, so a press on its margin cannot start a
// pan.
void ImagePreviewDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        dragged = false;
        doubleClicked = false;
        return;
    }
    QDialog::mousePressEvent(event);
}

void ImagePreviewDialog::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!secondClick(event))
        QDialog::mouseDoubleClickEvent(event);
}

void ImagePreviewDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (!endClick(event))
        QDialog::mouseReleaseEvent(event);
}

void ImagePreviewDialog::keyPressEvent(QKeyEvent *event)
{
    // Goes through accept(), as a click does, where QDialog's own Esc handling would reject.
    if (event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    if (paths.size() < 2 || !arrow) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Changing the index is enough: relayout() sees that the path differs from loadedPath and
    // loads it.
    index = viewer::steppedIndex(index, int(paths.size()), event->key() == Qt::Key_Right);
    relayout();
}

// Runs with autoFit off too: the zoom is kept and applied to the new fit.
void ImagePreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    relayout();
}

void ImagePreviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] { relayout(); });
}

void ImagePreviewDialog::contextMenuEvent(QContextMenuEvent *event)
{
    const QString path = currentPath();
    if (path.isEmpty())
        return;
    QMenu menu(this);
    menu.setStyleSheet(palette::sheet(palette::kDarkMenuSheet));
    QAction *saveAction = menu.addAction(QStringLiteral("另存为"));
    QAction *copyAction = menu.addAction(QStringLiteral("复制"));
    QAction *openAction = menu.addAction(QStringLiteral("用系统程序打开"));
    // Dismissing the menu gives null, which matches no action. The copy reads the file anew, so
    // the clipboard gets the full picture and not one decoded at another size.
    QAction *chosen = menu.exec(event->globalPos());
    if (chosen == saveAction)
        saveCurrentAs();
    else if (chosen == copyAction)
        QGuiApplication::clipboard()->setPixmap(QPixmap(path));
    else if (chosen == openAction)
        fileactions::openWithSystem(path);
}

void ImagePreviewDialog::saveCurrentAs()
{
    const QString source = currentPath();
    saveas::Proposal proposal =
        saveas::propose(source, MessageKind::Image, QDateTime::currentDateTime());
    // value() gives an empty name when setSentNames was not called or its list is shorter than the
    // paths.
    const QString target = saveas::chooseTarget(this, proposal, m_sentNames.value(index), true);
    if (target.isEmpty())
        return;
    const saveas::Outcome outcome = saveas::copyLocal(source, target);
    if (outcome == saveas::Outcome::Failed) {
        saveas::reportFailure(this, target);
        return;
    }
    qDebug().noquote() << "[Preview] 另存为:" << target;
    saveas::reportSaved(this, target);
}
