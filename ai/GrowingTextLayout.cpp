/*
 * Keeps a growing text as a stack of separately laid out pieces, of which the last, the open end,
 * is the one that is still replaced. Appended text goes through extendFrom(), which closes a piece
 * at each line break and then has layOutOpenEnd() lay out the rest, closing its upper lines when
 * there are many. Closed pieces add to running totals of height, width and line count, so the sums
 * need no walk over them. A change of font, width or whole text starts over in layOutAll().
 * Drawing and hit testing find their piece by binary search, which relies on the pieces being
 * ordered by their tops.
 */
#include "ai/GrowingTextLayout.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace {

// A width no line reaches: the text breaks only at its line breaks.
constexpr qreal kUnbounded = 1e6;

} // namespace

// The lines of [start, end), one paragraph or a part of one, their top `top` within the text.
struct GrowingTextLayout::Piece
{
    int start = 0;
    // One past the last character. For a paragraph closed by a line break this is the break
    // itself, which belongs to no piece.
    int end = 0;
    // Lines drawn: a closed part of the open end keeps its layout, lines past these included.
    int lines = 0;
    qreal top = 0;
    qreal height = 0;
    qreal widest = 0;
    QTextLayout layout;
};

GrowingTextLayout::GrowingTextLayout()
{
    // Laying out the empty text creates the first piece; append() and wraps() use m_pieces.back()
    // without checking for one.
    layOutAll();
}

// Defaulted here because unique_ptr needs the complete Piece to delete it, and the header only
// declares the type.
GrowingTextLayout::~GrowingTextLayout() = default;

void GrowingTextLayout::setFont(const QFont &font)
{
    m_font = font;
    layOutAll();
}

void GrowingTextLayout::setLineWidth(qreal width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    layOutAll();
}

void GrowingTextLayout::setText(const QString &text)
{
    m_text = text;
    layOutAll();
}

qreal GrowingTextLayout::append(const QString &piece)
{
    if (piece.isEmpty())
        return m_height;
    // Only the open end's lines can change: the lines above it are closed.
    const Piece &open = *m_pieces.back();
    // Copied out before extendFrom(), which replaces the open piece and frees the layout these
    // lines come from.
    std::vector<std::pair<int, int>> before;
    before.reserve(size_t(open.lines));
    for (int i = 0; i < open.lines; ++i) {
        const QTextLine line = open.layout.lineAt(i);
        before.emplace_back(open.start + line.textStart(), line.textLength());
    }
    // Also taken beforehand, since closing pieces raises m_closedHeight.
    const qreal openTop = m_closedHeight;
    const int from = int(m_text.size());
    m_text += piece;
    extendFrom(from);
    return firstChangedLine(openTop, before);
}

qreal GrowingTextLayout::firstChangedLine(qreal from,
                                          const std::vector<std::pair<int, int>> &before) const
{
    size_t next = 0;
    for (const auto &piece : m_pieces) {
        // Skips the pieces that were already closed before the append.
        if (piece->top + piece->height <= from)
            continue;
        for (int i = 0; i < piece->lines; ++i) {
            const QTextLine line = piece->layout.lineAt(i);
            const qreal top = piece->top + line.y();
            // With lines (0, 10) and (10, 4) before and two more characters fitting on the second,
            // (10, 6) differs and its top is returned. A line beyond the old ones counts as
            // changed too.
            if (next >= before.size() ||
                before[next] != std::pair(piece->start + line.textStart(), line.textLength()))
                return top;
            ++next;
        }
    }
    return m_height;
}

int GrowingTextLayout::lineCount() const
{
    int lines = 0;
    for (const auto &piece : m_pieces)
        lines += piece->lines;
    return lines;
}

bool GrowingTextLayout::wraps() const
{
    // Without wrapping a text has one line more than it has breaks: "a\nb" has 1 break and 2
    // lines, so a third line means that one was wrapped.
    return m_closedLines + m_pieces.back()->lines > m_breaks + 1;
}

void GrowingTextLayout::layOutAll()
{
    m_pieces.clear();
    m_open = 0;
    m_closedHeight = 0;
    m_closedWidest = 0;
    m_closedLines = 0;
    m_breaks = 0;
    // A first piece for extendFrom() to replace, as it assigns to the back and never adds the
    // first one itself.
    m_pieces.push_back(makePiece(0, 0, 0));
    extendFrom(0);
}

// Each line break from `from` on closes the open paragraph; the text after the last is the open
// end.
void GrowingTextLayout::extendFrom(int from)
{
    // For "ab\ncd" the break at 2 closes [0, 2), and [3, 5) becomes the open end. An append starts
    // at the old end of the text, so earlier breaks are not counted twice.
    for (int at = int(m_text.indexOf(QLatin1Char('\n'), from)); at >= 0;
         at = int(m_text.indexOf(QLatin1Char('\n'), at + 1))) {
        // Laid out from m_open, not from `from`: the paragraph may have begun in earlier pieces of
        // text.
        m_pieces.back() = makePiece(m_open, at, m_closedHeight);
        closeBack();
        ++m_breaks;
        m_open = at + 1;
        // An empty slot, filled by the next turn of the loop or by layOutOpenEnd() before it is
        // read.
        m_pieces.push_back(nullptr);
    }
    layOutOpenEnd();
}

void GrowingTextLayout::layOutOpenEnd()
{
    const int end = int(m_text.size());
    m_pieces.back() = makePiece(m_open, end, m_closedHeight);
    Piece &open = *m_pieces.back();
    if (open.lines >= kCloseAt) {
        // Its upper lines close as they are, without a layout of their own.
        const int closing = open.lines - kOpenLines;
        const QTextLine first = open.layout.lineAt(closing);
        open.end = m_open + first.textStart();
        open.lines = closing;
        // The y of the first line that stays open is the height of the lines above it.
        open.height = first.y();
        // The old value covered the lines that now leave this piece, so it is found again from
        // those that remain.
        open.widest = 0;
        for (int i = 0; i < closing; ++i)
            open.widest = std::max(open.widest, open.layout.lineAt(i).naturalTextWidth());
        closeBack();
        m_open = open.end;
        // Starts where a line started, with the totals already raised by closeBack(), so its top
        // meets the closed lines' bottom.
        m_pieces.push_back(makePiece(m_open, end, m_closedHeight));
    }
    m_height = m_closedHeight + m_pieces.back()->height;
    m_widest = std::max(m_closedWidest, m_pieces.back()->widest);
}

void GrowingTextLayout::closeBack()
{
    // Must run once for each closed piece, while it is still the last and before the next is made:
    // m_closedHeight becomes the next piece's top.
    m_closedHeight += m_pieces.back()->height;
    m_closedLines += m_pieces.back()->lines;
    m_closedWidest = std::max(m_closedWidest, m_pieces.back()->widest);
}

std::unique_ptr<GrowingTextLayout::Piece> GrowingTextLayout::makePiece(int start, int end,
                                                                       qreal top)
{
    auto piece = std::make_unique<Piece>();
    piece->start = start;
    piece->end = end;
    piece->top = top;
    piece->layout.setText(m_text.mid(start, end - start));
    piece->layout.setFont(m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    piece->layout.setTextOption(option);
    // Keeps the shaped text after endLayout(), so that repainting does not shape it again.
    piece->layout.setCacheEnabled(true);
    piece->layout.beginLayout();
    qreal y = 0;
    // The first line is valid even for empty text, so an empty paragraph still takes up one line's
    // height.
    for (QTextLine line = piece->layout.createLine(); line.isValid();
         line = piece->layout.createLine()) {
        // Until a positive width is set, lines run on to the next break.
        line.setLineWidth(m_lineWidth > 0 ? m_lineWidth : kUnbounded);
        line.setPosition(QPointF(0, y));
        y += line.height();
        piece->widest = std::max(piece->widest, line.naturalTextWidth());
    }
    piece->layout.endLayout();
    piece->lines = piece->layout.lineCount();
    piece->height = y;
    return piece;
}

void GrowingTextLayout::draw(QPainter *painter, const QPointF &origin, const QRectF &clip,
                             int selStart, int selEnd, const QTextCharFormat &selection) const
{
    const qreal clipTop = clip.top() - origin.y();
    const qreal clipBottom = clip.bottom() - origin.y();
    auto first = std::lower_bound(m_pieces.begin(), m_pieces.end(), clipTop,
                                  [](const std::unique_ptr<Piece> &piece, qreal y) {
                                      // Finds the first piece whose bottom is not above the clip;
                                      // the loop then stops at the first one starting below it.
                                      return piece->top + piece->height < y;
                                  });
    for (auto it = first; it != m_pieces.end() && (*it)->top <= clipBottom; ++it) {
        const Piece &piece = **it;
        // Only the piece's own lines: half a pixel short of the line below them.
        const QRectF own(clip.left(), origin.y() + piece.top, clip.width(), piece.height - 0.5);
        const QRectF pieceClip = clip.intersected(own);
        if (pieceClip.isEmpty())
            continue;
        QList<QTextLayout::FormatRange> selections;
        // The selection is cut to the piece and made relative to it: 15 to 30 over the piece [10,
        // 20) gives start 5, length 5.
        const int from = std::max(selStart, piece.start);
        const int to = std::min(selEnd, piece.end);
        if (from < to)
            selections.append({from - piece.start, to - from, selection});
        piece.layout.draw(painter, origin + QPointF(0, piece.top), selections, pieceClip);
    }
}

int GrowingTextLayout::positionAt(const QPointF &point) const
{
    if (point.y() < 0)
        return 0;
    auto it = std::lower_bound(m_pieces.begin(), m_pieces.end(), point.y(),
                               [](const std::unique_ptr<Piece> &piece, qreal y) {
                                   // Unlike the search in draw(), a point exactly on a shared edge
                                   // goes to the lower piece.
                                   return piece->top + piece->height <= y;
                               });
    if (it == m_pieces.end())
        return int(m_text.size());
    const Piece &piece = **it;
    const QTextLayout &layout = piece.layout;
    for (int i = 0; i < piece.lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        // The last own line takes what is left, and the bound by piece.end keeps the position out
        // of the lines that a closed layout still holds past its own.
        if (point.y() - piece.top < line.y() + line.height() || i == piece.lines - 1)
            return std::min(piece.end, piece.start + line.xToCursor(point.x()));
    }
    return piece.start;
}
