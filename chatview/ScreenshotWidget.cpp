/*
 * Runs one screenshot from hiding the owner to bringing it back. The constructor hides the owner
 * and starts a timer; grabScreen then takes the picture and shows the overlay. The mouse handlers
 * keep the two drag points and the flags m_dragging and m_hasSelection, and paintEvent draws from
 * these alone. Points and selection are in widget coordinates; the device pixel ratio comes in
 * only where the grabbed picture or its size is concerned. Confirming and cancelling both go
 * through close(), where the owner returns.
 */
#include "chatview/ScreenshotWidget.h"

#include "chatview/ScreenshotRules.h"
#include "core/Palette.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kGrabDelayMs = 200;

QPushButton *makeButton(const QString &text, const QString &styleSheet, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFixedSize(shotrules::kButtonSize, shotrules::kButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(styleSheet);
    // Hidden explicitly, since a child left alone would appear together with the overlay when that
    // is shown.
    button->hide();
    return button;
}

} // namespace

ScreenshotWidget::Screen ScreenshotWidget::primaryScreen()
{
    Screen screen;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return screen;
    screen.geometry = primary->geometry();
    screen.devicePixelRatio = primary->devicePixelRatio();
    // The grab runs only after a delay, and the screen can be unplugged by then; the guarded
    // pointer turns that into an empty picture.
    screen.grab = [primary = QPointer<QScreen>(primary)] {
        return primary ? primary->grabWindow(0) : QPixmap();
    };
    return screen;
}

ScreenshotWidget::ScreenshotWidget(QWidget *owner, Screen screen)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_devicePixelRatio(screen.devicePixelRatio)
    , m_owner(owner)
    , m_grab(std::move(screen.grab))
{
    // Closing deletes the object, so it has to be created with new and must not be used after
    // close().
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    // Without a primary screen the geometry is invalid and the overlay keeps its default size.
    if (screen.geometry.isValid())
        setGeometry(screen.geometry);

    m_sizeLabel = new QLabel(this);
    m_sizeLabel->setStyleSheet(
        palette::sheet("QLabel { background: $shotLabel; color: $onAccent; padding: 3px 8px; "
                       "font-size: 11px; border-radius: 4px; }"));
    m_sizeLabel->hide();

    m_confirmButton = makeButton(
        QStringLiteral("✓"),
        palette::sheet("QPushButton { background-color: $shotConfirm; color: $onAccent; border: "
                       "none; border-radius: 4px; font-size: 18px; font-weight: bold; }"
                       "QPushButton:hover { background-color: $shotConfirmHover; }"
                       "QPushButton:pressed { background-color: $shotConfirmPressed; }"),
        this);
    connect(m_confirmButton, &QPushButton::clicked, this, &ScreenshotWidget::confirmSelection);
    m_cancelButton = makeButton(
        QStringLiteral("✗"),
        palette::sheet("QPushButton { background-color: $shotCancel; color: $onAccent; border: "
                       "none; border-radius: 4px; font-size: 16px; font-weight: bold; }"
                       "QPushButton:hover { background-color: $shotCancelHover; }"
                       "QPushButton:pressed { background-color: $shotCancelPressed; }"),
        this);
    connect(m_cancelButton, &QPushButton::clicked, this, &ScreenshotWidget::dropSelection);

    if (m_owner)
        m_owner->hide();
    // The owner's window must be gone from the screen before it is grabbed.
    QTimer::singleShot(kGrabDelayMs, this, &ScreenshotWidget::grabScreen);
}

void ScreenshotWidget::grabScreen()
{
    // The overlay is shown only after the grab, or it would be in its own picture. With no grab
    // function the picture stays null.
    if (m_grab)
        m_screenPicture = m_grab();
    show();
    activateWindow();
    raise();
}

QRect ScreenshotWidget::selectionRect() const
{
    return shotrules::selectionRect(m_pressPoint, m_currentPoint);
}

void ScreenshotWidget::placeButtons()
{
    const QPoint pos = shotrules::confirmButtonPos(selectionRect(), size());
    m_confirmButton->move(pos);
    m_cancelButton->move(pos + QPoint(shotrules::kButtonStep, 0));
    m_confirmButton->show();
    m_confirmButton->raise();
    m_cancelButton->show();
    m_cancelButton->raise();
}

void ScreenshotWidget::hideButtons()
{
    m_confirmButton->hide();
    m_cancelButton->hide();
}

void ScreenshotWidget::dropSelection()
{
    // Two equal points make a selection of no size, so the repaint shows just the dimmed picture
    // and a new drag can begin.
    m_pressPoint = QPoint();
    m_currentPoint = QPoint();
    m_hasSelection = false;
    hideButtons();
    update();
}

void ScreenshotWidget::confirmSelection()
{
    const QRect selection = selectionRect();
    if (selection.width() > 0 && selection.height() > 0) {
        // The region is cut from the grabbed picture, not from the widget, so the dimming, frame
        // and handles are not in it. At ratio 2 a selection of 200 x 100 gives a picture of 400 x
        // 200.
        const QPixmap region =
            m_screenPicture.copy(shotrules::deviceRect(selection, m_devicePixelRatio));
        QGuiApplication::clipboard()->setPixmap(region);
        emit screenshotTaken(region);
    }
    close();
}

void ScreenshotWidget::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // An ignored event means that the overlay stays open, so the owner stays hidden. m_owner is
    // null when the owner was destroyed in the meantime.
    if (!event->isAccepted() || !m_owner)
        return;
    m_owner->show();
    m_owner->raise();
    m_owner->activateWindow();
}

void ScreenshotWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A press inside a finished selection changes nothing, so a stray click cannot lose it; a
        // press outside starts a new one. The buttons are child widgets and receive their own
        // clicks.
        if (m_hasSelection) {
            if (selectionRect().contains(pos))
                return;
            hideButtons();
            m_hasSelection = false;
        }
        m_pressPoint = pos;
        m_currentPoint = pos;
        m_dragging = true;
        m_sizeLabel->show();
    } else if (event->button() == Qt::RightButton && m_hasSelection) {
        dropSelection();
    }
}

void ScreenshotWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking is off by default, so moves come while a button is held; this drops those of
    // a right-button drag or of a press inside a finished selection.
    if (!m_dragging)
        return;
    m_currentPoint = event->position().toPoint();
    const QRect selection = selectionRect();
    m_sizeLabel->setText(shotrules::sizeText(selection, m_devicePixelRatio));
    m_sizeLabel->adjustSize();
    m_sizeLabel->move(selection.left(), selection.top() - shotrules::kSizeLabelRise);
    update();
}

void ScreenshotWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that was ignored inside the selection left m_dragging false, so its release must not
    // move m_currentPoint and resize the selection.
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_currentPoint = event->position().toPoint();
    m_sizeLabel->hide();
    // Both sides need at least 6 px. After a smaller drag m_hasSelection stays false, so a mere
    // click leaves no selection and no buttons.
    if (shotrules::isSelection(selectionRect())) {
        m_hasSelection = true;
        placeButtons();
    }
    update();
}

void ScreenshotWidget::keyPressEvent(QKeyEvent *event)
{
    // Escape works in two steps: it first drops a finished selection, and only without one does it
    // report the cancel and close.
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_hasSelection) {
            dropSelection();
            return;
        }
        emit screenshotCanceled();
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_hasSelection)
            confirmSelection();
        return;
    default:
        return;
    }
}

void ScreenshotWidget::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawPixmap(rect(), m_screenPicture);
    painter.fillRect(rect(), QColor(palette::kShotDimming));

    const QRect selection = selectionRect();
    // The points keep their values after a drag that was too small, so the flags must decide
    // whether there is a selection to draw.
    if (!(m_dragging || m_hasSelection) || selection.width() <= 0 || selection.height() <= 0)
        return;
    // Drawn over the dimming, the same part of the picture appears at full brightness. The target
    // is in widget coordinates, the source in device pixels.
    painter.drawPixmap(selection, m_screenPicture,
                       shotrules::deviceRect(selection, m_devicePixelRatio));
    const QColor frame(palette::kShotFrame);
    painter.setPen(QPen(frame, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selection);
    painter.setPen(Qt::NoPen);
    const QList<QRect> handles = shotrules::handleRects(selection);
    for (const QRect &handle : handles)
        painter.fillRect(handle, frame);
}
