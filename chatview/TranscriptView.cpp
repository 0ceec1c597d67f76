#include "chatview/TranscriptView.h"

#include "chatview/TranscriptDelegate.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptRules.h"
#include "chatview/TranscriptStyle.h"
#include "core/Palette.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

using namespace transcriptstyle;

namespace {

// Changes coming faster than a screen shows them share one measure, scroll and paint.
constexpr int kFrameMs = 16;
// Corrections in a row before the view gives up until the next change: each moves the view by the
// rows put right above it, and a pass after the first rarely finds any.
constexpr int kSettlePasses = 4;

QPixmap blurred(const QPixmap &source, qreal radius)
{
    QGraphicsScene scene;
    auto *item = new QGraphicsPixmapItem(source);
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(radius);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QPixmap result(source.size());
    result.setDevicePixelRatio(source.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const QRectF logical(QPointF(0, 0), source.deviceIndependentSize());
    scene.render(&painter, logical, logical);
    return result;
}

} // namespace

TranscriptView::TranscriptView(TranscriptModel *model, TranscriptDelegate *delegate,
                               QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_delegate(delegate)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Every pixel is painted, so a scroll moves what is drawn and paints only what it uncovers.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(20);
    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &TranscriptView::showChanges);

    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                m_tops.insert(first, last - first + 1, 0);
                invalidateFrom(first);
            });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                m_tops.remove(first, last - first + 1);
                invalidateFrom(first);
            });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_tops.clear();
        m_hidden.clear();
        m_blur.clear();
        m_highlight = 0;
        invalidateFrom(0);
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft) {
                if (m_model->rowAt(topLeft.row()).height < 0)
                    invalidateFrom(topLeft.row());
                else
                    viewport()->update();
            });
}

void TranscriptView::invalidateFrom(int row)
{
    m_valid = std::min(m_valid, row);
    m_changedFrom = m_changedFrom < 0 ? row : std::min(m_changedFrom, row);
    scheduleFrame();
}

void TranscriptView::scheduleFrame()
{
    if (m_frameTimer->isActive())
        return;
    // The first change after a quiet spell is shown on the next turn of the event loop.
    const qint64 since = m_lastFrame.isValid() ? m_lastFrame.elapsed() : kFrameMs;
    m_frameTimer->start(int(std::max<qint64>(0, kFrameMs - since)));
}

void TranscriptView::ensureLayout()
{
    m_frameTimer->stop();
    showChanges();
}

void TranscriptView::showChanges()
{
    m_lastFrame.restart();
    int row = std::min(m_changedFrom, int(m_model->rowCount()));
    m_changedFrom = -1;
    const int offsetBefore = std::max(0, viewport()->height() - m_shownHeight);
    const int measured = settle();
    if (measured >= 0)
        row = row < 0 ? measured : std::min(row, measured);
    if (row < 0)
        return;
    // Rows above the change stay where they are unless the column sits lower in the view.
    if (row == 0 || topOffset() != offsetBefore) {
        viewport()->update();
        return;
    }
    const int top = row < m_tops.size() ? rowRect(row).top() : rowRect(row - 1).bottom();
    viewport()->update(QRect(0, top - 3, viewport()->width(), viewport()->height()));
}

int TranscriptView::heightAt(int row) const
{
    const TranscriptRow &data = m_model->rowAt(row);
    const int known = m_delegate->knownHeightOf(data, m_measuredWidth);
    return known >= 0 ? known : TranscriptDelegate::estimatedHeightOf(data);
}

void TranscriptView::layoutTops() const
{
    const int width = viewport()->width();
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        m_valid = 0;
    }
    const int count = m_model->rowCount();
    if (m_tops.size() != count) {
        m_tops.resize(count);
        m_valid = std::min(m_valid, count);
    }
    if (m_valid >= count)
        return;
    int top =
        m_valid == 0 ? kColumnTop : m_tops.at(m_valid - 1) + heightAt(m_valid - 1) + kRowSpacing;
    for (int row = m_valid; row < count; ++row) {
        m_tops[row] = top;
        top += heightAt(row) + kRowSpacing;
    }
    m_valid = count;
}

int TranscriptView::measureNearView(int value) const
{
    int changedFrom = -1;
    // Each pass measures at least one row or ends: a row put right moves the ones below it.
    for (;;) {
        layoutTops();
        const int height = viewport()->height();
        // Half a view above and below, so a short scroll finds its rows measured.
        const int viewTop = value - topOffset();
        const int from = viewTop - height / 2;
        const int to = viewTop + height + height / 2;
        const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend(), from);
        int firstMoved = -1;
        for (int row = std::max(0, int(first - m_tops.cbegin()) - 1);
             row < m_tops.size() && m_tops.at(row) < to; ++row) {
            const TranscriptRow &data = m_model->rowAt(row);
            if (m_delegate->knownHeightOf(data, m_measuredWidth) >= 0)
                continue;
            if (m_delegate->heightOf(data, m_measuredWidth) !=
                    TranscriptDelegate::estimatedHeightOf(data) &&
                firstMoved < 0)
                firstMoved = row;
        }
        if (firstMoved < 0)
            return changedFrom;
        changedFrom = changedFrom < 0 ? firstMoved : std::min(changedFrom, firstMoved);
        m_valid = std::min(m_valid, firstMoved + 1);
    }
}

void TranscriptView::measure() const
{
    layoutTops();
    // Rows measured for a paint or a question put the scroll range right on the next turn.
    if (measureNearView(verticalScrollBar()->value()) >= 0 && !m_frameTimer->isActive())
        m_frameTimer->start(0);
}

int TranscriptView::anchorRow(int value) const
{
    const int viewTop = value - topOffset();
    const auto at = std::upper_bound(m_tops.cbegin(), m_tops.cend(), viewTop);
    const int first = std::max(0, int(at - m_tops.cbegin()) - 1);
    const int viewBottom = viewTop + viewport()->height();
    for (int row = first; row < m_tops.size() && m_tops.at(row) < viewBottom; ++row) {
        if (m_delegate->knownHeightOf(m_model->rowAt(row), m_measuredWidth) >= 0)
            return row;
    }
    return first;
}

int TranscriptView::settle()
{
    if (m_settling)
        return -1;
    m_settling = true;
    QScrollBar *bar = verticalScrollBar();
    int changedFrom = -1;
    // A correction moves the view, which can bring more guessed rows near it.
    for (int pass = 0; pass < kSettlePasses; ++pass) {
        layoutTops();
        // A view at the bottom stays there: the rows to measure are the last ones.
        const bool atBottom = bar->value() >= bar->maximum();
        const int value =
            atBottom ? std::max(0, contentHeight() - viewport()->height()) : bar->value();
        // Otherwise the first measured row in view keeps its place on the screen: a guessed one
        // put right would move the rows under it.
        const int anchor = anchorRow(value);
        const int anchorTop = anchor < m_tops.size() ? m_tops.at(anchor) : 0;
        const int measured = measureNearView(value);
        layoutTops();
        const int shift = anchor < m_tops.size() ? m_tops.at(anchor) - anchorTop : 0;
        // One range for the frame, set once the rows near view are measured.
        updateScrollRange();
        bar->setValue(atBottom ? bar->maximum() : value + shift);
        if (measured < 0)
            break;
        changedFrom = changedFrom < 0 ? measured : std::min(changedFrom, measured);
    }
    m_settling = false;
    return changedFrom;
}

int TranscriptView::contentHeight() const
{
    layoutTops();
    const int count = m_tops.size();
    if (count == 0)
        m_contentHeight = kColumnTop + kColumnBottom;
    else
        m_contentHeight = m_tops.at(count - 1) + heightAt(count - 1) + kColumnBottom;
    return m_contentHeight;
}

void TranscriptView::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    m_shownHeight = contentHeight();
    bar->setPageStep(height);
    bar->setRange(0, std::max(0, m_shownHeight - height));
}

int TranscriptView::topOffset() const
{
    return std::max(0, viewport()->height() - contentHeight());
}

QRect TranscriptView::rowRect(int row) const
{
    measure();
    if (row < 0 || row >= m_tops.size())
        return {};
    const int top = topOffset() + m_tops.at(row) - verticalScrollBar()->value();
    return {0, top, viewport()->width(), heightAt(row)};
}

int TranscriptView::rowAt(const QPoint &point) const
{
    measure();
    const int y = point.y() - topOffset() + verticalScrollBar()->value();
    auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
    if (it == m_tops.cbegin())
        return -1;
    const int row = int(it - m_tops.cbegin()) - 1;
    return rowRect(row).contains(point) ? row : -1;
}

void TranscriptView::ensureRowVisible(int row, int topMargin, int bottomMargin)
{
    QScrollBar *bar = verticalScrollBar();
    const int height = viewport()->height();
    // A row far off stands where the guesses put it; once near, its place is measured.
    for (int pass = 0; pass < kSettlePasses; ++pass) {
        const QRect rect = rowRect(row);
        if (rect.isNull())
            return;
        const int before = bar->value();
        if (rect.top() - topMargin < 0)
            bar->setValue(bar->value() + rect.top() - topMargin);
        else if (rect.bottom() + bottomMargin >= height)
            bar->setValue(bar->value() + std::min(rect.bottom() + bottomMargin - height + 1,
                                                  rect.top() - topMargin));
        if (bar->value() == before)
            return;
    }
}

void TranscriptView::setBackground(const QPixmap &picture)
{
    m_background = picture;
    viewport()->update();
}

void TranscriptView::setRowHidden(quint64 key, bool hidden)
{
    if (hidden)
        m_hidden.insert(key, true);
    else
        m_hidden.remove(key);
    viewport()->update();
}

void TranscriptView::setRowBlur(quint64 key, qreal radius)
{
    if (radius > 0)
        m_blur.insert(key, radius);
    else
        m_blur.remove(key);
    viewport()->update();
}

void TranscriptView::setHighlight(quint64 key)
{
    m_highlight = key;
    viewport()->update();
}

void TranscriptView::setAvatarSource(std::function<QPixmap(int)> source)
{
    m_avatarSource = std::move(source);
}

QPixmap TranscriptView::renderRow(int row) const
{
    const QRect rect = rowRect(row);
    if (rect.isEmpty())
        return {};
    const qreal ratio = devicePixelRatioF();
    QPixmap picture(rect.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    TranscriptDelegate::Look look;
    if (m_avatarSource)
        look.avatar = m_avatarSource(row);
    m_delegate->paintRow(&painter, m_model->rowAt(row), QRect(QPoint(0, 0), rect.size()), look);
    return picture;
}

void TranscriptView::paintBackground(QPainter &painter) const
{
    const QRect area = viewport()->rect();
    if (m_background.isNull()) {
        painter.fillRect(area, color(palette::kContent));
        return;
    }
    // The picture covers the whole column and scrolls with it; only the part in view is drawn,
    // straight from the picture, so a long column never makes a picture as large as itself.
    const QSize column(area.width(), std::max(contentHeight(), area.height()));
    const QSize scaled = transcript::backgroundScaledSize(m_background.size(), column);
    const QRect source = transcript::backgroundSourceRect(scaled, column);
    // The column fills the view while its rows do not: it starts at the top either way.
    const QRectF inScaled(source.left(), source.top() + verticalScrollBar()->value(), area.width(),
                          area.height());
    const qreal fx = qreal(m_background.width()) / scaled.width();
    const qreal fy = qreal(m_background.height()) / scaled.height();
    const QRectF inPicture(inScaled.left() * fx, inScaled.top() * fy, inScaled.width() * fx,
                           inScaled.height() * fy);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(area), m_background, inPicture);
    painter.restore();
}

void TranscriptView::paintOneRow(QPainter &painter, int row, const QRect &rect) const
{
    const TranscriptRow &data = m_model->rowAt(row);
    if (m_hidden.contains(data.key))
        return;
    if (m_blur.contains(data.key)) {
        painter.drawPixmap(rect.topLeft(), blurred(renderRow(row), m_blur.value(data.key)));
        return;
    }
    TranscriptDelegate::Look look;
    if (m_avatarSource && data.type == TranscriptRow::Type::Message)
        look.avatar = m_avatarSource(row);
    m_delegate->paintRow(&painter, data, rect, look);
}

void TranscriptView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    paintBackground(painter);
    measure();
    const QRect dirty = event->rect();
    // From the last row starting above the dirty area: a point in the spacing between rows
    // belongs to no row, and the walk must not start over from the first one.
    const int shift = topOffset() - verticalScrollBar()->value();
    const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend(), dirty.top() - shift);
    const int width = viewport()->width();
    for (int row = std::max(0, int(first - m_tops.cbegin()) - 1); row < m_tops.size(); ++row) {
        const QRect rect(0, shift + m_tops.at(row), width, heightAt(row));
        if (rect.top() > dirty.bottom())
            break;
        if (rect.bottom() >= dirty.top())
            paintOneRow(painter, row, rect);
    }
    if (m_highlight) {
        const int lit = m_model->rowOfKey(m_highlight);
        if (lit >= 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(77, 124, 255, 217), 2));
            painter.setBrush(QColor(77, 124, 255, 26));
            const QRect frame = rowRect(lit).adjusted(kColumnMargin - 3, -2, 3 - kColumnMargin, 2);
            painter.drawRoundedRect(QRectF(frame).adjusted(1, 1, -1, -1), 10, 10);
        }
    }
}

void TranscriptView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    settle();
    emit contentMoved();
}

void TranscriptView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx)
    viewport()->scroll(0, dy);
    // Rows put right in view move the ones under them: the scrolled picture is stale then.
    if (settle() >= 0)
        viewport()->update();
    emit contentMoved();
}
