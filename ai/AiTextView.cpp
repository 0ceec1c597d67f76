/*
 * Draws one growing text and lets the mouse select in it, with GrowingTextLayout holding the text
 * and its lines. Changes to the text go to the layout first; grown() then compares the sizes
 * before and after and asks the parent layout for new room when whole pixels differ.
 * Looks::maxWidth splits the behaviour: above 0 the line width is fixed in the constructor and the
 * view sizes itself to its text, at 0 the line width follows the view in resizeEvent(). The
 * selection is a pair of text positions, changed through select() and reset by setText().
 */
#include "ai/AiTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <QtMath>

#include <algorithm>
#include <cstdlib>

namespace {

int horizontal(const QMargins &m)
{
    return m.left() + m.right();
}

int vertical(const QMargins &m)
{
    return m.top() + m.bottom();
}

} // namespace

AiTextView::AiTextView(const Looks &looks, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_looks(looks)
{
    setCursor(Qt::IBeamCursor);
    // Growing at its end leaves what is drawn where it is: a resize paints only what it uncovers,
    // and a change of width (lines wrapped anew) paints the whole.
    setAttribute(Qt::WA_StaticContents);
    QFont font = this->font();
    font.setPixelSize(m_looks.fontPx);
    setFont(font);
    m_layout.setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A view with a maximum width takes exactly its size hint. The line width is set before the
    // text, so the first layout already wraps where it should.
    if (m_looks.maxWidth > 0) {
        policy = QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_layout.setLineWidth(m_looks.maxWidth - horizontal(m_looks.padding));
    }
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_layout.setText(text);
}

void AiTextView::setText(const QString &text)
{
    const qreal oldHeight = m_layout.height();
    const qreal oldWidest = m_layout.naturalWidth();
    const bool oldWraps = m_layout.wraps();
    // The old positions mean nothing in the new text, and may lie past its end.
    m_anchor = m_cursor = 0;
    m_layout.setText(text);
    grown(oldHeight, oldWidest, oldWraps);
    update();
}

// Text added at the end moves no earlier position, so the selection stays valid and is kept.
void AiTextView::append(const QString &piece)
{
    const qreal oldHeight = m_layout.height();
    const qreal oldWidest = m_layout.naturalWidth();
    const bool oldWraps = m_layout.wraps();
    const qreal changedFrom = m_layout.append(piece);
    grown(oldHeight, oldWidest, oldWraps);
    // The lines the piece changed and the padding under them; what the view grows by is painted
    // as it is uncovered.
    const int top = qFloor(textOrigin().y() + changedFrom);
    update(QRect(0, top, width(), height() - top));
}

void AiTextView::setTextColour(const QColor &colour)
{
    if (colour == m_looks.text)
        return;
    m_looks.text = colour;
    update();
}

// Sizes are compared rounded up, as sizeHint() gives them: growing from 40.2 to 40.8 asks for 41
// pixels both times and costs no new layout pass. A change in wrapping counts as a change of
// width, because wrapped text takes the whole maxWidth whatever its widest line measures.
void AiTextView::grown(qreal oldHeight, qreal oldWidest, bool oldWraps)
{
    const bool wider =
        m_looks.maxWidth > 0 &&
        (qCeil(oldWidest) != qCeil(m_layout.naturalWidth()) || oldWraps != m_layout.wraps());
    if (qCeil(oldHeight) != qCeil(m_layout.height()) || wider)
        updateGeometry();
    if (wider)
        update();
}

// The cursor lies before the anchor after a drag to the left: anchor 9 and cursor 4 give the 5
// characters from 4 on.
QString AiTextView::selectedText() const
{
    return text().mid(std::min(m_anchor, m_cursor), std::abs(m_cursor - m_anchor));
}

// With maxWidth 300, padding 12 on both sides, slack 2 and a widest line of 100.3, the width is
// 101 + 2 + 24 = 127; once the text wraps it is 300. Without maxWidth the hint is the widest line,
// held to the current line width.
QSize AiTextView::sizeHint() const
{
    const int textWidth = m_looks.maxWidth > 0
                              ? qCeil(m_layout.naturalWidth()) + m_looks.slack
                              : qCeil(std::min(m_layout.naturalWidth(), m_layout.lineWidth()));
    int width = textWidth + horizontal(m_looks.padding);
    // Text that wraps takes the whole width, as a wrapped label does.
    if (m_looks.maxWidth > 0)
        width = m_layout.wraps() ? m_looks.maxWidth : std::min(width, m_looks.maxWidth);
    return QSize(width, qCeil(m_layout.height()) + vertical(m_looks.padding));
}

// With a maxWidth the view cannot be squeezed below its hint. Otherwise it may shrink to about two
// characters by one line and wrap its text again.
QSize AiTextView::minimumSizeHint() const
{
    if (m_looks.maxWidth > 0)
        return sizeHint();
    return QSize(horizontal(m_looks.padding) + 2 * m_looks.fontPx,
                 vertical(m_looks.padding) + fontMetrics().height());
}

// The view's own width is the width asked in the end; another is laid out aside.
int AiTextView::heightForWidth(int width) const
{
    const int lineWidth = width - horizontal(m_looks.padding);
    // With a maxWidth the lines do not depend on the width asked about, so the present height
    // holds for any width.
    if (m_looks.maxWidth > 0 || lineWidth == qRound(m_layout.lineWidth()))
        return qCeil(m_layout.height()) + vertical(m_looks.padding);
    GrowingTextLayout aside;
    aside.setFont(m_layout.font());
    // The padding may exceed the width asked about; the line width must not drop to zero or below.
    aside.setLineWidth(std::max(1, lineWidth));
    aside.setText(text());
    return qCeil(aside.height()) + vertical(m_looks.padding);
}

// A style sheet above may hand the view another font: the text keeps its size.
void AiTextView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    QFont font = this->font();
    if (font.pixelSize() != m_looks.fontPx) {
        font.setPixelSize(m_looks.fontPx);
        // Setting the font brings another FontChange event. The pixel size matches by then, and
        // that second call lays the text out.
        setFont(font);
        return;
    }
    if (font == m_layout.font())
        return;
    m_layout.setFont(font);
    updateGeometry();
    update();
}

void AiTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != width())
        update();
    else if (event->oldSize().height() < height() && m_looks.radius > 0)
        // The rounded bottom corners went down with the bottom: where they were is edge now.
        update(QRect(0, event->oldSize().height() - m_looks.radius, width(), m_looks.radius));
    // Those lines wrap at the width set in the constructor, not at the view's.
    if (m_looks.maxWidth > 0)
        return;
    // The new line width may change the number of lines, and so the height to ask for. Asking just
    // when whole pixels differ lets the resizing settle instead of starting another round each
    // time.
    const qreal oldHeight = m_layout.height();
    m_layout.setLineWidth(std::max(1, width() - horizontal(m_looks.padding)));
    if (qCeil(oldHeight) != qCeil(m_layout.height()))
        updateGeometry();
}

QPointF AiTextView::textOrigin() const
{
    return QPointF(m_looks.padding.left(), m_looks.padding.top());
}

void AiTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_looks.background.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_looks.background);
        painter.drawRoundedRect(QRectF(rect()), m_looks.radius, m_looks.radius);
    }
    painter.setPen(m_looks.text);
    QTextCharFormat selection;
    selection.setBackground(palette().highlight());
    selection.setForeground(palette().highlightedText());
    m_layout.draw(&painter, textOrigin(), QRectF(event->rect()), std::min(m_anchor, m_cursor),
                  std::max(m_anchor, m_cursor), selection);
}

int AiTextView::positionAt(const QPoint &point) const
{
    return m_layout.positionAt(QPointF(point) - textOrigin());
}

// The early return spares a repaint and a clipboard write while a drag stays on the same
// character. On platforms with a selection clipboard, such as X11, the marked text goes there; an
// empty selection leaves that clipboard as it was.
void AiTextView::select(int anchor, int cursor)
{
    if (anchor == m_anchor && cursor == m_cursor)
        return;
    m_anchor = anchor;
    m_cursor = cursor;
    update();
    QClipboard *clipboard = QApplication::clipboard();
    if (m_anchor != m_cursor && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void AiTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Drops any selection and sets the anchor that a following drag extends from.
    const int at = positionAt(event->position().toPoint());
    select(at, at);
}

void AiTextView::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no button of its own, so the held ones are asked for.
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    select(m_anchor, positionAt(event->position().toPoint()));
}

// Selects the word around the pointer: in "one two", position 5 gives the boundaries 4 and 7,
// which is "two". On the first letter of a word the position itself is the start; stepping back
// from there would take in what comes before it.
void AiTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = positionAt(event->position().toPoint());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text());
    words.setPosition(at);
    int start = words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                    ? at
                    : int(words.toPreviousBoundary());
    // Finding the start moved the finder, so the end is sought from the clicked position again.
    words.setPosition(at);
    int end = int(words.toNextBoundary());
    // The finder returns -1 when no boundary is left on that side; the text's own ends stand in.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = int(text().size());
    select(start, end);
}

// What a selectable label's menu offers, in the toolkit's own words.
void AiTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"));
    copy->setEnabled(m_anchor != m_cursor);
    connect(copy, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(selectedText()); });
    QAction *all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"));
    all->setEnabled(!text().isEmpty());
    // Goes through select(), so the selection clipboard is filled as after a drag.
    connect(all, &QAction::triggered, this, [this] { select(0, int(text().size())); });
    menu.exec(event->globalPos());
}
