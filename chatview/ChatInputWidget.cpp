/*
 * The message box: a plain-text editor under a strip of thumbnails for pictures waiting to be
 * sent. An event filter sees the editor's keys and drops first and decides what the editor still
 * gets. Pasted and dropped pictures go through takeImage into m_pendingImages, while local files
 * are only announced by fileDropped. The strip is a view of m_pendingImages, so each change to
 * that list must be followed by rebuildPreviewStrip. Sending itself is left to whoever listens to
 * returnPressed.
 */
#include "chatview/ChatInputWidget.h"

#include "chatview/InputRules.h"
#include "core/Palette.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const char kSendWithEnterKey[] = "send/withEnter";
constexpr int kStripHeight = 60;
constexpr int kCellSize = 50;
constexpr int kThumbLabelSize = 46;
constexpr int kThumbSize = 44;
constexpr int kRemoveButtonSize = 14;

QString editStyle()
{
    return QStringLiteral("QTextEdit { border: none; border-radius: 0px; padding: 12px 16px; "
                          "background: transparent; font-size: 14px; color: %1; }"
                          "QTextEdit:focus { border: none; background: transparent; }")
        .arg(QLatin1String(palette::kText));
}

QString thumbStyle()
{
    return QStringLiteral("QLabel { border: 1px solid %1; border-radius: 4px; background: %2; }")
        .arg(QLatin1String(palette::kSeparator), QLatin1String(palette::kField));
}

QString removeButtonStyle()
{
    return QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                          "font-size: 10px; border: none; border-radius: 7px; }"
                          "QPushButton:hover { background: #FF5C5C; }")
        .arg(QLatin1String(palette::kToastError));
}

// A deliberately wide test: hasUrls() is true for web links as well, and takeFiles narrows them to
// local files later. Null data counts as carrying nothing.
bool carriesFilesOrImage(const QMimeData *data)
{
    return data && (data->hasUrls() || data->hasImage());
}

} // namespace

ChatInputWidget::ChatInputWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_previewStrip = new QWidget(this);
    m_previewStrip->setObjectName(QStringLiteral("previewStrip"));
    m_previewStrip->setFixedHeight(kStripHeight);
    m_previewStrip->setStyleSheet(QStringLiteral("background: transparent;"));
    m_previewLayout = new QHBoxLayout(m_previewStrip);
    m_previewLayout->setContentsMargins(4, 2, 4, 2);
    m_previewLayout->setSpacing(6);
    m_previewLayout->setAlignment(Qt::AlignLeft);
    // Hidden until there is a picture, so the empty strip takes no height from the layout.
    m_previewStrip->hide();

    m_edit = new QTextEdit(this);
    m_edit->setPlaceholderText(QStringLiteral("输入消息..."));
    m_edit->setAcceptRichText(false);
    m_edit->setFixedHeight(120);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_edit->document()->setDocumentMargin(0);
    m_edit->setStyleSheet(editStyle());

    layout->addWidget(m_previewStrip);
    layout->addWidget(m_edit);

    // Two filters are needed because QTextEdit is a scroll area: key presses arrive at the editor
    // itself, drags and drops at its viewport.
    m_edit->installEventFilter(this);
    m_edit->viewport()->installEventFilter(this);
    setAcceptDrops(true);
    m_edit->setAcceptDrops(true);
}

ChatInputWidget::~ChatInputWidget() = default;

QString ChatInputWidget::toPlainText() const
{
    return m_edit->toPlainText();
}

void ChatInputWidget::setPlainText(const QString &text)
{
    m_edit->setPlainText(text);
}

void ChatInputWidget::insertText(const QString &text)
{
    // The text goes in at the cursor and replaces a selection; the focus then returns to the
    // editor so that typing can go on.
    m_edit->insertPlainText(text);
    m_edit->setFocus(Qt::OtherFocusReason);
}

void ChatInputWidget::clear()
{
    // Text and waiting pictures go together here, whereas setPlainText leaves the pictures alone.
    m_edit->clear();
    clearPendingImages();
}

bool ChatInputWidget::eventFilter(QObject *watched, QEvent *event)
{
    // True from handleKey means the key is used up and the editor never sees it; false lets the
    // editor act on it.
    if (watched == m_edit && event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    if (watched == m_edit->viewport())
        return filterEditorDrop(event);
    return QWidget::eventFilter(watched, event);
}

// The editor would take dropped files as text (file managers add their paths as plain text);
// files and pictures dropped on it go to the box's own drop handling instead.
bool ChatInputWidget::filterEditorDrop(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // False leaves a drag of plain text to the editor's own handling.
        if (!carriesFilesOrImage(drag->mimeData()))
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!carriesFilesOrImage(drop->mimeData()))
            return false;
        // Called directly, since the event was sent to the viewport and not to this widget.
        // Returning true keeps the editor from inserting the paths as well.
        dropEvent(drop);
        return true;
    }
    default:
        return false;
    }
}

bool ChatInputWidget::handleKey(QKeyEvent *event)
{
    if (inputrules::isAtText(event->text())) {
        m_edit->insertPlainText(QStringLiteral("@"));
        // Queued, so listeners run after this key press is done, with the "@" already in the text.
        // With this object as the context, the call is dropped if the widget is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { emit atPressed(); }, Qt::QueuedConnection);
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Read anew at each Enter press, so a changed setting applies at once.
        const QVariant setting = QSettings().value(QLatin1String(kSendWithEnterKey));
        switch (inputrules::enterOutcome(setting, event->modifiers())) {
        case inputrules::EnterOutcome::Send:
            // Nothing is cleared here: the text and the pictures stay until clear() is called.
            emit returnPressed();
            return true;
        case inputrules::EnterOutcome::InsertNewline:
            m_edit->insertPlainText(QStringLiteral("\n"));
            return true;
        case inputrules::EnterOutcome::EditorDefault:
            return false;
        }
    }
    if (inputrules::isPlainPaste(event->key(), event->modifiers()))
        return pasteFromClipboard();
    return false;
}

// A picture or local files on the clipboard become pending images or files to send; anything
// else, a copied web link included, is left to the editor to paste as text.
bool ChatInputWidget::pasteFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The picture goes first: once one is taken, files on the same clipboard are not looked at.
    if (takeImage(data))
        return true;
    return takeFiles(data);
}

bool ChatInputWidget::takeImage(const QMimeData *data)
{
    const QImage image = inputrules::imageOf(data);
    if (image.isNull())
        return false;
    const QPixmap pixmap = QPixmap::fromImage(image);
    // The list and the strip are brought up to date before the signal, so a slot finds the new
    // picture already in place.
    m_pendingImages.append(pixmap);
    rebuildPreviewStrip();
    emit imagePasted(pixmap);
    return true;
}

bool ChatInputWidget::takeFiles(const QMimeData *data)
{
    const QStringList files = inputrules::localFiles(data);
    // One signal for each file; unlike pictures, files are not kept here. An empty list returns
    // false, so a paste falls through to the editor.
    for (const QString &file : files)
        emit fileDropped(file);
    return !files.isEmpty();
}

void ChatInputWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag that is not accepted here brings no drop event to this widget.
    if (carriesFilesOrImage(event->mimeData()))
        event->acceptProposedAction();
}

void ChatInputWidget::dropEvent(QDropEvent *event)
{
    // Both are tried, and each leaves alone data it has no use for.
    takeImage(event->mimeData());
    takeFiles(event->mimeData());
    event->acceptProposedAction();
}

void ChatInputWidget::rebuildPreviewStrip()
{
    // takeAt() hands over the layout item but does not touch its widget, so both must be disposed
    // of. The widget goes by deleteLater() because this can run from the click of a remove button
    // inside one of these cells, which must outlive its own signal.
    while (QLayoutItem *item = m_previewLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Cells go left to right in the order the images will be sent.
    for (int i = 0; i < m_pendingImages.size(); ++i) {
        auto *cell = new QWidget;
        cell->setFixedSize(kCellSize, kCellSize);
        auto *cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(0);

        auto *thumb = new QLabel;
        thumb->setFixedSize(kThumbLabelSize, kThumbLabelSize);
        thumb->setAlignment(Qt::AlignCenter);
        // Only the thumbnail shrinks, 200 × 100 to 44 × 22 for instance; the pending picture keeps
        // its full size.
        thumb->setPixmap(m_pendingImages.at(i).scaled(kThumbSize, kThumbSize, Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation));
        thumb->setStyleSheet(thumbStyle());
        cellLayout->addWidget(thumb, 0, Qt::AlignCenter);

        auto *remove = new QPushButton(QStringLiteral("×"), cell);
        remove->setFixedSize(kRemoveButtonSize, kRemoveButtonSize);
        remove->setStyleSheet(removeButtonStyle());
        // The button is a child of the cell but not in its layout, so it can lie over the
        // thumbnail's top right corner, at x = 50 - 14 = 36.
        remove->move(kCellSize - kRemoveButtonSize, 0);
        remove->setProperty("index", i);
        // The captured position holds only until the list changes, which is why every change
        // builds new cells. After removing picture 1 of 0, 1 and 2, the former 2 gets a button for
        // 1.
        connect(remove, &QPushButton::clicked, this, [this, i] { removePendingItem(i); });

        m_previewLayout->addWidget(cell);
    }
    m_previewStrip->setVisible(!m_pendingImages.isEmpty());
}

void ChatInputWidget::removePendingItem(int index)
{
    // Positions outside the list are ignored, such as -1, or 3 when there are three pictures.
    if (index < 0 || index >= m_pendingImages.size())
        return;
    m_pendingImages.removeAt(index);
    rebuildPreviewStrip();
}

void ChatInputWidget::clearPendingImages()
{
    m_pendingImages.clear();
    // Rebuilding from the empty list removes the cells and hides the strip.
    rebuildPreviewStrip();
}
