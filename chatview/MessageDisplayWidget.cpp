/*
 * Keeps a chat's transcript: rows live in the model, the delegate lays them out and the view
 * paints them, while this widget decides where rows go and when to scroll. A message is added by
 * beginAppend, addRow and afterAppend, which puts a time separator first where one is due. Older
 * history goes in between beginPrependHistory and endPrependHistory, which keep the visible rows
 * in place. Whether new content pulls the view down rests on m_followsBottom, which the scroll
 * bar's two handlers keep current.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/PictureFrames.h"
#include "chatview/TranscriptLimits.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptRules.h"
#include "chatview/TranscriptView.h"
#include "core/AvatarLoader.h"
#include "core/DarkLooks.h"
#include "core/Palette.h"

#include <QDebug>
#include <QImageReader>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString newMessageButtonStyle()
{
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                          "border-radius: 14px; font-size: 12px; padding: 6px 14px; }"
                          "QPushButton:hover { background-color: %2; }")
        .arg(QLatin1String(palette::kAccent), QLatin1String(palette::kAccentHover));
}

} // namespace

MessageDisplayWidget::MessageDisplayWidget(QWidget *parent)
    : QWidget(parent)
    , m_model(new TranscriptModel(this))
    , m_delegate(new TranscriptDelegate(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_view = new TranscriptView(m_model, m_delegate, this);
    // The view's sheet styles the tips of its marks too, so it carries the program's tip look.
    m_view->setStyleSheet(palette::sheet(palette::kThinScrollBarSheet) +
                          palette::sheet(darklooks::kToolTipSheet));
    m_view->viewport()->installEventFilter(this);
    m_view->setAvatarSource(
        [this](int row) { return avatarPicture(m_model->rowAt(row).message.avatarUrl); });
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, this,
            [this](const QString &url) {
                // Dropping the kept picture makes the next paint ask for the avatar again, now
                // that it has been downloaded.
                m_avatars.remove(url);
                m_view->viewport()->update();
            });
    // Pictures framed off the GUI thread show when they come; a file that held none after all
    // leaves its rows the picture's fallback text.
    PictureFrames *frames = PictureFrames::instance();
    connect(frames, &PictureFrames::framed, m_view->viewport(), qOverload<>(&QWidget::update));
    connect(frames, &PictureFrames::failed, this, [this](const QString &path) {
        for (int row = m_model->rowCount() - 1; row >= 0; --row) {
            // Only rows still without a picture are replaced, so one that was framed earlier keeps
            // it.
            const TranscriptRow &shown = m_model->rowAt(row);
            if (shown.message.kind == BubbleSpec::Kind::LocalImage && shown.picture.isNull() &&
                shown.message.imagePath == path)
                m_model->replaceAt(row, messageRow(pictureframes::fallbackOf(shown.message)));
        }
    });
    connect(m_view, &TranscriptView::contentMoved, this, &MessageDisplayWidget::placeOverlays);
    outer->addWidget(m_view);

    m_newMessageButton = new QPushButton(QStringLiteral("↓ 你有新消息"), this);
    m_newMessageButton->setCursor(Qt::PointingHandCursor);
    m_newMessageButton->setStyleSheet(newMessageButtonStyle());
    m_newMessageButton->hide();

    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setObjectName(QStringLiteral("scrollToBottomTimer"));
    m_scrollTimer->setSingleShot(true);
    m_scrollTimer->setInterval(transcript::kScrollDelayMs);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] {
        QScrollBar *bar = m_view->verticalScrollBar();
        // Rows must be measured first, or the maximum would fall short of the real end.
        m_view->ensureLayout();
        bar->setValue(bar->maximum());
    });

    m_highlightTimer = new QTimer(this);
    m_highlightTimer->setSingleShot(true);
    m_highlightTimer->setInterval(transcript::kHighlightLifeMs);
    // Key 0 stands for no row here, as it does in m_prependResumeKey.
    connect(m_highlightTimer, &QTimer::timeout, this, [this] { m_view->setHighlight(0); });

    connect(m_newMessageButton, &QPushButton::clicked, this, [this] {
        m_followsBottom = true;
        m_newMessageButton->hide();
        scheduleScrollToBottom();
    });
    QScrollBar *bar = m_view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &MessageDisplayWidget::onScrollValueChanged);
    connect(bar, &QScrollBar::rangeChanged, this, &MessageDisplayWidget::onScrollRangeChanged);
}

MessageDisplayWidget::~MessageDisplayWidget() = default;

QWidget *MessageDisplayWidget::viewport() const
{
    return m_view->viewport();
}

QScrollBar *MessageDisplayWidget::verticalScrollBar() const
{
    return m_view->verticalScrollBar();
}

// ---- shared append steps ----

void MessageDisplayWidget::beginAppend(const QDateTime &time, bool showTime)
{
    if (transcript::needsTimeSeparator(m_lastMessageTime, time, showTime && m_timeSeparators)) {
        TranscriptRow separator;
        separator.type = TranscriptRow::Type::Separator;
        separator.message.time = time;
        separator.shownText = transcript::timeSeparatorText(time, QDate::currentDate());
        addRow(std::move(separator));
    }
    // Moves on even when no separator was added, so the next message is compared with this one.
    m_lastMessageTime = time;
}

int MessageDisplayWidget::addRow(TranscriptRow row)
{
    // The avatar's download starts with the row, not with its first paint.
    avatarPicture(row.message.avatarUrl);
    // The index steps on with every row, separators included, so a batch of older rows keeps its
    // own order above those already shown.
    if (inPrependMode())
        return m_model->insert(std::move(row), m_insertIndex++);
    return m_model->insert(std::move(row));
}

// Older rows never scroll the view; endPrependHistory restores its position. Otherwise the view
// goes down for a bulk load, the user's own message or a reader at the bottom, and a reader
// further up gets the button instead.
void MessageDisplayWidget::afterAppend(bool isSelf)
{
    if (inPrependMode())
        return;
    if (m_bulkLoading || isSelf || m_followsBottom) {
        scheduleScrollToBottom();
        return;
    }
    m_newMessageButton->show();
    m_newMessageButton->raise();
    placeNewMessageButton();
}

// ---- scrolling ----

void MessageDisplayWidget::scheduleScrollToBottom()
{
    // Set now, not when the timer fires, so messages arriving in between follow too. A running
    // timer is not restarted, or a steady stream of messages could put off the scroll without end.
    m_followsBottom = true;
    if (!m_scrollTimer->isActive())
        m_scrollTimer->start();
}

void MessageDisplayWidget::requestScrollToBottom()
{
    scheduleScrollToBottom();
}

void MessageDisplayWidget::placeNewMessageButton()
{
    m_newMessageButton->adjustSize();
    m_newMessageButton->move(transcript::newMessageButtonPos(size(), m_newMessageButton->size()));
}

void MessageDisplayWidget::onScrollValueChanged()
{
    // The view moves the bar again while it measures rows coming into view, so a change can
    // arrive after a newer one: the bar's own value counts, and once.
    const QScrollBar *bar = m_view->verticalScrollBar();
    const int value = bar->value();
    if (value == m_seenScrollValue)
        return;
    m_seenScrollValue = value;
    m_followsBottom = value >= bar->maximum() - transcript::kAtBottomThreshold;
    if (m_followsBottom)
        m_newMessageButton->hide();
    // A transcript that fits the view stands at 0 all the time, so a maximum of 0 does not count
    // as reaching the top.
    if (value <= 0 && !inPrependMode() && bar->maximum() > 0)
        emit reachedTop();
}

// Keeps the view at the bottom as content grows. With the bar moved to 1000 of 1000 and the range
// then growing to 1400, the reader was at the bottom and must follow, though 1000 of 1400 does not
// look so.
void MessageDisplayWidget::onScrollRangeChanged()
{
    QScrollBar *bar = m_view->verticalScrollBar();
    // A move whose change has not arrived yet was made in the range before this one.
    if (bar->value() != m_seenScrollValue)
        m_followsBottom = bar->value() >= m_seenScrollMaximum - transcript::kAtBottomThreshold;
    m_seenScrollMaximum = bar->maximum();
    // During a prepend or a bulk load the position is set once at the end, not for each range
    // change.
    if (m_followsBottom && !inPrependMode() && !m_bulkLoading)
        bar->setValue(bar->maximum());
}

// Turning it off brings the view to the newest message, wherever the reader was.
void MessageDisplayWidget::setBulkLoading(bool on)
{
    m_bulkLoading = on;
    if (on)
        return;
    m_followsBottom = true;
    m_newMessageButton->hide();
    scheduleScrollToBottom();
}

// Saves the distance from the bottom, since rows added above leave it unchanged. At 200 of 1000 it
// is 800; once the maximum has grown to 1600, the same rows stand at 800. Must be paired with
// endPrependHistory.
void MessageDisplayWidget::beginPrependHistory()
{
    m_view->ensureLayout();
    const QScrollBar *bar = m_view->verticalScrollBar();
    m_savedDistanceFromBottom = bar->maximum() - bar->value();
    m_savedLastMessageTime = m_lastMessageTime;
    // Cleared so that the first older message is not compared with the newest one on screen.
    m_lastMessageTime = QDateTime();
    m_insertIndex = 0;
}

// Takes up the last prepend just below the row it ended with: if that row is now row 2, the rest
// goes in from row 3. Key 0 means that prepend ended at the top, so this one starts there. On
// false nothing has changed and no prepend is open.
bool MessageDisplayWidget::continuePrependHistory()
{
    if (!m_prependResumable)
        return false;
    int at = 0;
    if (m_prependResumeKey != 0) {
        // Its row went meanwhile: where the rest belongs is not known.
        const int row = m_model->rowOfKey(m_prependResumeKey);
        if (row < 0)
            return false;
        at = row + 1;
    }
    // Has to come first: it resets the index and the time that the next two lines set.
    beginPrependHistory();
    m_insertIndex = at;
    m_lastMessageTime = m_prependResumeTime;
    return true;
}

void MessageDisplayWidget::endPrependHistory()
{
    m_prependResumable = true;
    // The row is remembered by key because its number shifts as rows come and go. This must be
    // read before the index is reset below.
    m_prependResumeKey = m_insertIndex > 0 ? m_model->rowAt(m_insertIndex - 1).key : 0;
    m_prependResumeTime = m_lastMessageTime;
    m_insertIndex = -1;
    // Messages appended at the end are compared with the newest one again, not with the last older
    // one.
    m_lastMessageTime = m_savedLastMessageTime;
    // The rows above are measured already: the distance from the bottom comes back at once.
    m_view->ensureLayout();
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(transcript::restoredScrollValue(bar->maximum(), m_savedDistanceFromBottom));
}

// ---- rows by id ----

int MessageDisplayWidget::rowOfMessage(const QString &msgId) const
{
    return m_model->rowOfId(msgId);
}

bool MessageDisplayWidget::hasMessage(const QString &msgId) const
{
    return rowOfMessage(msgId) >= 0;
}

bool MessageDisplayWidget::hasMessage(const QString &senderId, const QString &msgId) const
{
    return m_model->rowOfId(senderId, msgId) >= 0;
}

QRect MessageDisplayWidget::messageRect(const QString &msgId) const
{
    return m_view->rowRect(rowOfMessage(msgId));
}

TranscriptDelegate::Geometry MessageDisplayWidget::messageGeometry(const QString &msgId) const
{
    const int row = rowOfMessage(msgId);
    if (row < 0)
        return {};
    const QRect rect = m_view->rowRect(row);
    TranscriptDelegate::Geometry g = m_delegate->geometryOf(m_model->rowAt(row), rect.width());
    // The delegate measures a row from its own corner, so the parts are moved to where the row
    // stands in the view. Parts the row does not have stay null.
    for (QRect *part : {&g.avatar, &g.sender, &g.bubble, &g.quote, &g.text, &g.mark}) {
        if (!part->isNull())
            part->translate(rect.topLeft());
    }
    return g;
}

QTextDocument *MessageDisplayWidget::messageDocument(const QString &msgId) const
{
    const int row = rowOfMessage(msgId);
    if (row < 0 || m_model->rowAt(row).message.kind != BubbleSpec::Kind::Text)
        return nullptr;
    return m_delegate->documentOf(m_model->rowAt(row));
}

qreal MessageDisplayWidget::messageBlur(const QString &msgId) const
{
    const int row = rowOfMessage(msgId);
    return row < 0 ? 0 : m_view->rowBlur(m_model->rowAt(row).key);
}

bool MessageDisplayWidget::isMessageHidden(const QString &msgId) const
{
    const int row = rowOfMessage(msgId);
    return row >= 0 && m_view->isRowHidden(m_model->rowAt(row).key);
}

QString MessageDisplayWidget::highlightedMessage() const
{
    const int row = m_model->rowOfKey(m_view->highlightedKey());
    return row < 0 ? QString() : m_model->rowAt(row).message.msgId;
}

// The selection, the delegate's data and the view's hidden and blur states are tied to the row's
// key, so they are let go while the row still exists. The overlays are placed again because the
// rows below move up.
void MessageDisplayWidget::removeMessage(const QString &msgId)
{
    const int row = rowOfMessage(msgId);
    if (row < 0)
        return;
    const quint64 key = m_model->rowAt(row).key;
    if (key == m_selectionKey)
        closeSelection();
    m_delegate->forget(key);
    m_view->setRowHidden(key, false);
    m_view->setRowBlur(key, 0);
    m_model->removeAt(row);
    placeOverlays();
}

void MessageDisplayWidget::showRecallNotice(const QString &msgId, const QString &text,
                                            const QDateTime &time)
{
    putRecallNotice(rowOfMessage(msgId), msgId, text, time);
}

void MessageDisplayWidget::showRecallNotice(const QString &senderId, const QString &msgId,
                                            const QString &text, const QDateTime &time)
{
    putRecallNotice(m_model->rowOfId(senderId, msgId), msgId, text, time);
}

void MessageDisplayWidget::showOwnRecallNotice(const QString &msgId, const QString &text,
                                               const QDateTime &time)
{
    putRecallNotice(m_model->rowOfOwnId(msgId), msgId, text, time);
}

// Shared end of the three recall calls, which differ in how they look up the row. A found message
// is turned into a tip in its own place; without one the notice is appended as a new row with the
// time given.
void MessageDisplayWidget::putRecallNotice(int row, const QString &msgId, const QString &text,
                                           const QDateTime &time)
{
    if (row < 0) {
        append(bubblespec::recallTip(text, time));
        return;
    }
    const TranscriptRow &shown = m_model->rowAt(row);
    const quint64 key = shown.key;
    if (key == m_selectionKey)
        closeSelection();
    m_delegate->forget(key);
    m_view->setRowHidden(key, false);
    m_view->setRowBlur(key, 0);
    TranscriptRow notice;
    notice.type = TranscriptRow::Type::Tip;
    // Takes the recalled message's own time, so the notice fits among its neighbours and
    // oldestMessageTime still holds. It must be built before replaceAt, as shown refers to the row
    // being replaced.
    notice.message = bubblespec::recallTip(text, shown.message.time);
    // With the id kept, a later lookup still finds the notice.
    notice.message.msgId = msgId;
    notice.shownText = transcriptlimits::cappedText(text);
    m_model->replaceAt(row, std::move(notice));
    placeOverlays();
}

void MessageDisplayWidget::scrollToMessage(const QString &msgId)
{
    const int row = rowOfMessage(msgId);
    if (row < 0) {
        qDebug().noquote() << "[MessageDisplay] scrollToMessage 未找到消息:" << msgId;
        return;
    }
    m_view->ensureRowVisible(row, 60, 80);
    // Passes the id and not the row number: rows can be added or removed before the delay is over,
    // and showHighlight then looks it up again.
    QTimer::singleShot(transcript::kHighlightDelayMs, this,
                       [this, msgId] { showHighlight(msgId); });
}

void MessageDisplayWidget::showHighlight(const QString &msgId)
{
    const int row = rowOfMessage(msgId);
    if (row < 0)
        return;
    m_view->setHighlight(m_model->rowAt(row).key);
    // start() restarts a running timer, so a second highlight gets its full time.
    m_highlightTimer->start();
}

// A tip counts as two items: five rows with two tips among them give 7.
int MessageDisplayWidget::shownItemCount() const
{
    int count = m_model->rowCount();
    for (int row = 0; row < m_model->rowCount(); ++row)
        count += m_model->rowAt(row).type == TranscriptRow::Type::Tip ? 1 : 0;
    return count;
}

// Takes the first valid time from the top, passing over separators, which carry the time of the
// message below them. The result is invalid when no row has one.
QDateTime MessageDisplayWidget::oldestMessageTime() const
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const TranscriptRow &item = m_model->rowAt(row);
        if (item.type != TranscriptRow::Type::Separator && item.message.time.isValid())
            return item.message.time;
    }
    return {};
}

void MessageDisplayWidget::clearMessages()
{
    // Closed first, while the row it belongs to is still in the model.
    closeSelection();
    m_model->clear();
    m_delegate->forgetAll();
    placeOverlays();
    m_lastMessageTime = QDateTime();
    // The remembered place belonged to the old rows; kept, it could let continuePrependHistory
    // resume in a different transcript.
    m_prependResumable = false;
    m_followsBottom = true;
}

// ---- background ----

void MessageDisplayWidget::setBackgroundImage(const QString &path)
{
    // Read past the pixmap cache: a background file rewritten in place within the same second
    // keeps its cache key, and QPixmap::load would hand back the old picture.
    m_view->setBackground(path.isEmpty() ? QPixmap()
                                         : QPixmap::fromImage(QImageReader(path).read()));
}

bool MessageDisplayWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && viewportMouse(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void MessageDisplayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A hidden button can wait, since afterAppend places it whenever it shows it.
    if (m_newMessageButton->isVisible())
        placeNewMessageButton();
}
