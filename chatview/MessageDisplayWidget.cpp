#include "chatview/MessageDisplayWidget.h"

#include "chatview/TranscriptRules.h"
#include "core/Palette.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLayoutItem>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString scrollAreaStyle()
{
    return palette::sheet("QScrollArea { background-color: $content; border: none; }") +
           palette::sheet(palette::kThinScrollBarSheet);
}

QString plainColumnStyle()
{
    return QStringLiteral("background-color: %1;").arg(QLatin1String(palette::kContent));
}

QString newMessageButtonStyle()
{
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; "
                          "border-radius: 14px; font-size: 12px; padding: 6px 14px; }"
                          "QPushButton:hover { background-color: %2; }")
        .arg(QLatin1String(palette::kAccent), QLatin1String(palette::kAccentHover));
}

// Takes every item out of a layout, nested layouts included; returns the widgets they held.
QList<QWidget *> takeAllItems(QLayout *layout)
{
    QList<QWidget *> widgets;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widgets.append(widget);
        else if (QLayout *nested = item->layout())
            widgets.append(takeAllItems(nested));
        delete item;
    }
    return widgets;
}

} // namespace

MessageDisplayWidget::MessageDisplayWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setStyleSheet(scrollAreaStyle());
    m_scrollArea->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));

    m_column = new QWidget;
    m_column->setStyleSheet(plainColumnStyle());
    m_column->installEventFilter(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(20, 20, 20, 10);
    m_columnLayout->setSpacing(4);
    // Index 0 stays a stretch, so a short transcript sits at the bottom as in a chat.
    m_columnLayout->addStretch();
    m_scrollArea->setWidget(m_column);
    outer->addWidget(m_scrollArea);

    m_newMessageButton = new QPushButton(QStringLiteral("↓ 你有新消息"), this);
    m_newMessageButton->setCursor(Qt::PointingHandCursor);
    m_newMessageButton->setStyleSheet(newMessageButtonStyle());
    m_newMessageButton->hide();

    m_network = new QNetworkAccessManager(this);

    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setObjectName(QStringLiteral("scrollToBottomTimer"));
    m_scrollTimer->setSingleShot(true);
    m_scrollTimer->setInterval(transcript::kScrollDelayMs);
    connect(m_scrollTimer, &QTimer::timeout, this, [this] {
        QScrollBar *bar = m_scrollArea->verticalScrollBar();
        bar->setValue(bar->maximum());
    });

    connect(m_newMessageButton, &QPushButton::clicked, this, [this] {
        m_followsBottom = true;
        m_newMessageButton->hide();
        scheduleScrollToBottom();
    });
    QScrollBar *bar = m_scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &MessageDisplayWidget::onScrollValueChanged);
    connect(bar, &QScrollBar::rangeChanged, this, &MessageDisplayWidget::onScrollRangeChanged);
}

MessageDisplayWidget::~MessageDisplayWidget() = default;

// ---- shared append steps ----

void MessageDisplayWidget::beginAppend(const QDateTime &time, bool showTime)
{
    if (transcript::needsTimeSeparator(m_lastMessageTime, time, showTime))
        appendTimeSeparator(time);
    m_lastMessageTime = time;
}

void MessageDisplayWidget::appendTimeSeparator(const QDateTime &time)
{
    auto *row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 5);
    auto *label = new QLabel(transcript::timeSeparatorText(time, QDate::currentDate()), row);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 10px; background: "
                                        "transparent; padding: 2px 10px; }")
                             .arg(QLatin1String(palette::kTextMuted)));
    layout->addWidget(label, 0, Qt::AlignCenter);
    addRowWidget(row);
}

void MessageDisplayWidget::addRowWidget(QWidget *row, Qt::Alignment alignment)
{
    if (inPrependMode())
        m_columnLayout->insertWidget(m_insertIndex++, row, 0, alignment);
    else
        m_columnLayout->addWidget(row, 0, alignment);
}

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

void MessageDisplayWidget::onScrollValueChanged(int value)
{
    const QScrollBar *bar = m_scrollArea->verticalScrollBar();
    m_followsBottom = value >= bar->maximum() - transcript::kAtBottomThreshold;
    if (m_followsBottom)
        m_newMessageButton->hide();
    if (value <= 0 && !inPrependMode() && bar->maximum() > 0)
        emit reachedTop();
}

void MessageDisplayWidget::onScrollRangeChanged(int minimum, int maximum)
{
    Q_UNUSED(minimum)
    if (m_followsBottom && !inPrependMode() && !m_bulkLoading)
        m_scrollArea->verticalScrollBar()->setValue(maximum);
}

void MessageDisplayWidget::setBulkLoading(bool on)
{
    m_bulkLoading = on;
    if (on)
        return;
    m_followsBottom = true;
    m_newMessageButton->hide();
    scheduleScrollToBottom();
}

void MessageDisplayWidget::beginPrependHistory()
{
    const QScrollBar *bar = m_scrollArea->verticalScrollBar();
    m_savedDistanceFromBottom = bar->maximum() - bar->value();
    m_savedLastMessageTime = m_lastMessageTime;
    m_lastMessageTime = QDateTime();
    m_insertIndex = 1;
}

void MessageDisplayWidget::endPrependHistory()
{
    m_insertIndex = -1;
    m_lastMessageTime = m_savedLastMessageTime;
    // On the next turn of the event loop, once the rows are laid out, restore the distance from
    // the bottom. The column's growth reaches the scroll bar through a layout request posted to
    // the viewport, which is delivered first so that the range is the grown one.
    QTimer::singleShot(0, this, [this] {
        m_columnLayout->activate();
        QCoreApplication::sendPostedEvents(m_scrollArea->viewport(), QEvent::LayoutRequest);
        QScrollBar *bar = m_scrollArea->verticalScrollBar();
        bar->setValue(transcript::restoredScrollValue(bar->maximum(), m_savedDistanceFromBottom));
    });
}

// ---- rows by id ----

QWidget *MessageDisplayWidget::findMessageWidget(const QString &msgId) const
{
    if (msgId.isEmpty())
        return nullptr;
    for (int i = 0; i < m_columnLayout->count(); ++i) {
        QWidget *widget = m_columnLayout->itemAt(i)->widget();
        if (widget && widget->property("msgId").toString() == msgId)
            return widget;
    }
    return nullptr;
}

QLabel *MessageDisplayWidget::taggedLabel(const QString &msgId, const char *property) const
{
    QWidget *row = findMessageWidget(msgId);
    if (!row)
        return nullptr;
    const auto labels = row->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->property(property).toBool())
            return label;
    }
    return nullptr;
}

void MessageDisplayWidget::removeMessage(const QString &msgId)
{
    QWidget *row = findMessageWidget(msgId);
    if (!row)
        return;
    delete m_columnLayout->takeAt(m_columnLayout->indexOf(row));
    row->deleteLater();
}

void MessageDisplayWidget::scrollToMessage(const QString &msgId)
{
    QWidget *row = findMessageWidget(msgId);
    if (!row) {
        qDebug().noquote() << "[MessageDisplay] scrollToMessage 未找到消息:" << msgId;
        return;
    }
    m_scrollArea->ensureWidgetVisible(row, 60, 80);
    QTimer::singleShot(transcript::kHighlightDelayMs, this,
                       [this, msgId] { showHighlightFrame(msgId); });
}

void MessageDisplayWidget::showHighlightFrame(const QString &msgId)
{
    const QWidget *row = findMessageWidget(msgId);
    if (!row)
        return;
    auto *frame = new QFrame(m_column);
    frame->setGeometry(row->geometry().adjusted(-3, -2, 3, 2));
    frame->setStyleSheet(
        QStringLiteral("QFrame { border: 2px solid rgba(77,124,255,0.85); "
                       "border-radius: 10px; background: rgba(77,124,255,0.10); }"));
    frame->show();
    frame->raise();
    QTimer::singleShot(transcript::kHighlightLifeMs, frame, [frame] { frame->deleteLater(); });
}

int MessageDisplayWidget::shownItemCount() const
{
    return m_columnLayout->count() - 1; // less the stretch that keeps rows at the bottom
}

void MessageDisplayWidget::clearMessages()
{
    const QList<QWidget *> widgets = takeAllItems(m_columnLayout);
    for (QWidget *widget : widgets) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    m_columnLayout->insertStretch(0);
    m_lastMessageTime = QDateTime();
    m_followsBottom = true;
}

// ---- background ----

void MessageDisplayWidget::setBackgroundImage(const QString &path)
{
    // Read past the pixmap cache: a background file rewritten in place within the same second
    // keeps its cache key, and QPixmap::load would hand back the old picture.
    m_background = path.isEmpty() ? QPixmap() : QPixmap::fromImage(QImageReader(path).read());
    m_column->setStyleSheet(m_background.isNull() ? plainColumnStyle()
                                                  : QStringLiteral("background: transparent;"));
    m_scaledBackground = QPixmap();
    m_scaledForSize = QSize();
    m_column->update();
}

void MessageDisplayWidget::paintBackground()
{
    const QSize size = m_column->size();
    if (m_scaledForSize != size) {
        m_scaledBackground =
            m_background.scaled(transcript::backgroundScaledSize(m_background.size(), size),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledForSize = size;
    }
    QPainter painter(m_column);
    painter.drawPixmap(QPoint(0, 0), m_scaledBackground,
                       transcript::backgroundSourceRect(m_scaledBackground.size(), size));
}

bool MessageDisplayWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_column && event->type() == QEvent::Paint && !m_background.isNull())
        paintBackground();
    return QWidget::eventFilter(watched, event);
}

void MessageDisplayWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_newMessageButton->isVisible())
        placeNewMessageButton();
}
