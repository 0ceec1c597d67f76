/*
 * Turns mouse, tooltip and context menu events of the transcript's viewport into actions on
 * messages. viewportMouse() finds the row under the pointer and tests the point against the areas
 * the delegate reports for it. A left press goes on to leftPress(), which follows a quote, opens a
 * text selection or runs the bubble's action. A selection is a text editor laid over the row's
 * text, and drags are forwarded to it while it is open. placeOverlays() ties that editor and the
 * reveal buttons to their rows by key, so it has to run when rows move or go.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleMenu.h"
#include "chatview/BubbleRules.h"
#include "chatview/CardRules.h"
#include "chatview/EmojiTable.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptStyle.h"
#include "chatview/TranscriptView.h"
#include "core/Palette.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QToolTip>
#include <QHelpEvent>

namespace {

using Kind = BubbleSpec::Kind;

// Call records and image placeholders have no menu.
bool hasMenu(const TranscriptRow &row)
{
    return row.type == TranscriptRow::Type::Message && !row.placeholder &&
           row.message.kind != Kind::CallRecord;
}

// Kinds that answer a single left click on the bubble. A file is not one of them, because it opens
// on a double click, and an image becomes one once its placeholder is replaced.
bool isClickable(const TranscriptRow &row)
{
    switch (row.message.kind) {
    case Kind::LocalImage:
    case Kind::RemoteImage:
        return !row.placeholder;
    case Kind::Voice:
    case Kind::CallRecord:
    case Kind::Chain:
    case Kind::Checkin:
        return true;
    default:
        return false;
    }
}

} // namespace

// Returns true when the event has been dealt with here and false when it has not.
bool MessageDisplayWidget::viewportMouse(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *press = static_cast<QMouseEvent *>(event);
        const QPoint point = press->position().toPoint();
        const int row = m_view->rowAt(point);
        if (press->button() != Qt::LeftButton)
            return false;
        // A left press ends the old selection wherever it lands, even beside the rows. This has to
        // come before leftPress(), which may open a new one.
        closeSelection();
        if (row >= 0)
            leftPress(row, point, press);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto *click = static_cast<QMouseEvent *>(event);
        const QPoint point = click->position().toPoint();
        const int row = m_view->rowAt(point);
        if (click->button() != Qt::LeftButton || row < 0)
            return false;
        const TranscriptRow &data = m_model->rowAt(row);
        if (data.type != TranscriptRow::Type::Message || data.message.kind != Kind::File)
            return false;
        const QRect rect = m_view->rowRect(row);
        // The delegate's areas are relative to the row's top left corner. With a row that starts
        // at y 500, a click at y 530 is tested as y 30.
        if (!m_delegate->geometryOf(data, rect.width()).bubble.contains(point - rect.topLeft()))
            return false;
        openOrSaveFile(data.message);
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // A move counts as a drag only while the left button is held. A release no longer lists
        // its button in buttons(), so it is recognised by its type.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The press that opened the selection area grabbed the mouse for the transcript: the
        // drag that follows goes on to the area.
        if (m_selection && (mouse->buttons() & Qt::LeftButton ||
                            event->type() == QEvent::MouseButtonRelease)) {
            QWidget *target = m_selection->viewport();
            // The position is relative to the transcript's viewport and has to be converted to the
            // editor's own origin, or the selection would be off by the editor's offset.
            const QPointF local = target->mapFrom(m_view->viewport(), mouse->position().toPoint());
            QMouseEvent forwarded(event->type(), local, target->mapToGlobal(local), mouse->button(),
                                  mouse->buttons(), mouse->modifiers());
            // sendEvent() delivers before it returns, so the event can live on the stack.
            QCoreApplication::sendEvent(target, &forwarded);
            return true;
        }
        if (event->type() == QEvent::MouseMove)
            updateHoverCursor(mouse->position().toPoint());
        return false;
    }
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = m_view->rowAt(help->pos());
        if (row < 0)
            return false;
        const QRect rect = m_view->rowRect(row);
        // Moved from row to viewport coordinates to match the event's position. For a row without
        // a mark the area is empty and contains no point, so any tip still showing is hidden.
        const QRect mark =
            m_delegate->geometryOf(m_model->rowAt(row), rect.width()).mark.translated(
                rect.topLeft());
        // The tip is placed in global coordinates. The mark's area is passed along so that the tip
        // goes away once the pointer leaves it.
        if (mark.contains(help->pos()))
            QToolTip::showText(help->globalPos(),
                               bubblemenu::markToolTip(m_model->rowAt(row).message),
                               m_view->viewport(), mark);
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::ContextMenu: {
        const QPoint point = static_cast<QContextMenuEvent *>(event)->pos();
        const int row = m_view->rowAt(point);
        if (row < 0 || !hasMenu(m_model->rowAt(row)))
            return false;
        const TranscriptRow &data = m_model->rowAt(row);
        // Here the bubble is moved to the viewport's coordinates instead of the point to the
        // row's; the test is the same.
        const QRect bubble =
            m_delegate->geometryOf(data, m_view->rowRect(row).width()).bubble.translated(
                m_view->rowRect(row).topLeft());
        if (!bubble.contains(point))
            return false;
        showBubbleMenu(row);
        return true;
    }
    default:
        return false;
    }
}

// Tests the quote first, then the text, then the whole bubble, and the first hit decides. A press
// on selectable text therefore starts a selection and does not count as a click on the bubble.
void MessageDisplayWidget::leftPress(int row, const QPoint &point, QMouseEvent *event)
{
    const TranscriptRow &data = m_model->rowAt(row);
    if (data.type != TranscriptRow::Type::Message)
        return;
    const QRect rect = m_view->rowRect(row);
    const TranscriptDelegate::Geometry g = m_delegate->geometryOf(data, rect.width());
    const QPoint inRow = point - rect.topLeft();
    if (!g.quote.isEmpty() && g.quote.contains(inRow)) {
        emit replyQuoteClicked(data.quoteId);
        return;
    }
    if (!g.text.isEmpty() && g.text.contains(inRow)) {
        openSelection(row, event);
        return;
    }
    // Past this line the press is inside the bubble of a kind that isClickable() accepts, so the
    // switch needs cases for those kinds only.
    if (!g.bubble.contains(inRow) || !isClickable(data))
        return;
    // Copies: a handler may change the transcript under the row.
    const BubbleSpec message = data.message;
    // For both card kinds this string is the whole content of the signal.
    const QString action = data.cardAction;
    switch (message.kind) {
    case Kind::LocalImage:
    case Kind::RemoteImage:
        // Saved from the viewer under the name it was sent with, as from the bubble's menu.
        onImageClicked(message.imagePath, bubblemenu::subjectOf(message).sentName);
        break;
    case Kind::Voice:
        playVoice(message.voiceSource);
        break;
    case Kind::CallRecord:
        emit callRecordRedial(message.callIsVideo);
        break;
    case Kind::Chain:
        emit chainCardClicked(action);
        break;
    case Kind::Checkin:
        emit checkinCardClicked(action);
        break;
    default:
        break;
    }
}

// Picks the cursor for the area under the pointer: a hand over a quote or a bubble that can be
// opened, an I-beam over text, an arrow elsewhere. Files get the hand too, although they take a
// double click.
void MessageDisplayWidget::updateHoverCursor(const QPoint &point)
{
    const int row = m_view->rowAt(point);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (row >= 0 && m_model->rowAt(row).type == TranscriptRow::Type::Message) {
        const TranscriptRow &data = m_model->rowAt(row);
        const QRect rect = m_view->rowRect(row);
        const TranscriptDelegate::Geometry g = m_delegate->geometryOf(data, rect.width());
        const QPoint inRow = point - rect.topLeft();
        if ((!g.quote.isEmpty() && g.quote.contains(inRow)) ||
            ((isClickable(data) || data.message.kind == Kind::File) && g.bubble.contains(inRow)))
            shape = Qt::PointingHandCursor;
        else if (!g.text.isEmpty() && g.text.contains(inRow))
            shape = Qt::IBeamCursor;
    }
    // This runs on mouse moves, so the cursor is set only when its shape changes.
    if (m_view->viewport()->cursor().shape() != shape)
        m_view->viewport()->setCursor(shape);
}

void MessageDisplayWidget::showBubbleMenu(int row)
{
    const TranscriptRow &data = m_model->rowAt(row);
    const bubblemenu::Subject subject = bubblemenu::subjectOf(data.message);
    const QString msgId = data.message.msgId;
    const bool isSelf = data.message.isSelf;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("bubbleMenu"));
    menu.setStyleSheet(bubblemenu::styleSheet());
    // Ties each menu item to its action id, so the choice is recognised by id and the visible text
    // can change freely.
    QHash<QAction *, QString> actions;
    const auto entries =
        bubblemenu::entries(subject.kind, bubblemenu::offersRecall(data.message), msgId,
                            subject.content, bubblemenu::leftHere(data.message));
    for (const bubblemenu::Entry &entry : entries) {
        if (entry.isSeparator())
            menu.addSeparator();
        else
            actions.insert(menu.addAction(entry.text), entry.action);
    }
    // Blocks in an event loop of its own until the menu closes. Null means it was dismissed
    // without a choice.
    QAction *chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    const QString action = actions.value(chosen);
    // Copying and saving are done here. Other ids go out through messageAction(), so a new menu
    // entry needs a receiver there or a branch here.
    if (action == QLatin1String("copy"))
        QGuiApplication::clipboard()->setText(subject.content);
    else if (action == QLatin1String("saveas"))
        saveAs(subject.content, subject.kind, subject.sentName, savedKeyOf(data.message));
    else
        emit messageAction(action, msgId, subject.content, isSelf, subject.kind);
}

// ---- text selection ----

void MessageDisplayWidget::openSelection(int row, QMouseEvent *press)
{
    // The editor has to match what the delegate painted in text, font, wrap width, wrap mode and
    // margin. If one of them differs, the text visibly jumps when it is pressed.
    const TranscriptRow &data = m_model->rowAt(row);
    auto *area = new QTextEdit(m_view->viewport());
    area->setObjectName(QStringLiteral("textSelection"));
    area->document()->setDocumentMargin(0);
    area->setFont(transcriptstyle::messageFont());
    // Emoji codes need HTML to appear as pictures. Other text is set as plain text, so that
    // characters such as < are shown as typed.
    if (containsEmojiCode(data.shownText))
        area->setHtml(emojiTextToHtml(data.shownText, bubble::kInlineEmojiSize));
    else
        area->setPlainText(data.shownText);
    area->setReadOnly(true);
    area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The right-click goes on to the view, whose menu is the message's.
    area->setContextMenuPolicy(Qt::NoContextMenu);
    area->setFrameShape(QFrame::NoFrame);
    // The editor covers the text's full area, so there is nothing to scroll, and a bar would take
    // width from the lines.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setLineWrapMode(QTextEdit::FixedPixelWidth);
    // Taken from the delegate's own document for this row, so that lines break at the same places
    // as in the painted text.
    area->setLineWrapColumnOrWidth(qRound(m_delegate->documentOf(data)->textWidth()));
    area->setWordWrapMode(QTextOption::WrapAnywhere);
    area->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    QPalette colours = area->palette();
    colours.setColor(QPalette::Text, transcriptstyle::color(palette::kText));
    area->setPalette(colours);
    // Editor and key are stored before placeOverlays() is called, which uses both to find the row
    // and set the geometry.
    m_selection = area;
    m_selectionKey = data.key;
    placeOverlays();
    area->show();
    area->setFocus(Qt::MouseFocusReason);
    // The press that opened it starts the selection.
    QWidget *target = area->viewport();
    // The press is relative to the transcript's viewport and is converted as the later drag events
    // are, so the selection starts under the pointer.
    const QPointF local = target->mapFrom(m_view->viewport(), press->position().toPoint());
    QMouseEvent forwarded(QEvent::MouseButtonPress, local, target->mapToGlobal(local),
                          press->button(), press->buttons(), press->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
}

// With no selection open this only resets the two fields. An open editor is hidden at once but
// deleted later, as it may still be handling an event.
void MessageDisplayWidget::closeSelection()
{
    if (m_selection) {
        m_selection->hide();
        m_selection->deleteLater();
    }
    // Cleared without waiting for the deletion, so that no further mouse events are forwarded to
    // the closed editor.
    m_selection = nullptr;
    m_selectionKey = 0;
}

void MessageDisplayWidget::placeOverlays()
{
    if (m_selection) {
        // Looked up by key, because rows added or removed above change the row's number.
        const int row = m_model->rowOfKey(m_selectionKey);
        if (row < 0) {
            closeSelection();
        } else {
            const QRect rect = m_view->rowRect(row);
            const QRect text =
                m_delegate->geometryOf(m_model->rowAt(row), rect.width()).text.translated(
                    rect.topLeft());
            // Covers only the text, so presses elsewhere in the bubble still reach the transcript.
            m_selection->setGeometry(text);
        }
    }
    // A reveal button goes with its row, so a cleared transcript keeps none that would catch
    // clicks meant for other rows.
    const auto reveals = m_view->viewport()->findChildren<QPushButton *>(
        QStringLiteral("inkReveal"), Qt::FindDirectChildrenOnly);
    for (QPushButton *reveal : reveals) {
        const int row = m_model->rowOfKey(reveal->property("rowKey").toULongLong());
        if (row < 0) {
            // Hidden right away, since a button waiting for deletion would still take clicks.
            reveal->hide();
            reveal->deleteLater();
        } else {
            // The button covers the whole row, unlike the editor, so a click anywhere on the
            // blurred row reveals it.
            reveal->setGeometry(m_view->rowRect(row));
        }
    }
}
