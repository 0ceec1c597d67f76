#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

class QPainter;

// Plain text laid out in lines of a fixed width as it grows at its end: a new piece lays out
// again only the last few lines of the last paragraph, so an answer streamed in small pieces
// costs in proportion to the pieces, not to the answer. The lines above are kept as they were
// laid out. Wraps at word boundaries, or anywhere in a word longer than a line.
class GrowingTextLayout
{
public:
    // Lines the open end keeps laid out again with each piece: a piece may move the break
    // before the last line, never one above it.
    static constexpr int kOpenLines = 2;
    // The open end is closed down to kOpenLines when it reaches this many lines.
    static constexpr int kCloseAt = 6;

    GrowingTextLayout();
    ~GrowingTextLayout();
    GrowingTextLayout(const GrowingTextLayout &) = delete;
    GrowingTextLayout &operator=(const GrowingTextLayout &) = delete;

    // Either lays the whole text out again.
    void setFont(const QFont &font);
    void setLineWidth(qreal width);
    void setText(const QString &text);
    // Returns the top of the first line the piece changed: what lies above is drawn as before.
    qreal append(const QString &piece);

    const QString &text() const { return m_text; }
    const QFont &font() const { return m_font; }
    // The top of the lines a piece may lay out again: what an append may change lies below.
    qreal openTop() const { return m_closedHeight; }
    qreal lineWidth() const { return m_lineWidth; }
    qreal height() const { return m_height; }
    // The widest line's advance.
    qreal naturalWidth() const { return m_widest; }
    int lineCount() const;
    // A line broke where the text has no line break.
    bool wraps() const;

    // Draws the lines meeting `clip`, the top left corner at `origin`; the characters from
    // `selStart` to `selEnd` (text positions) in `selection`'s colours.
    void draw(QPainter *painter, const QPointF &origin, const QRectF &clip, int selStart,
              int selEnd, const QTextCharFormat &selection) const;
    // The text position nearest to a point, the top left corner at (0, 0).
    int positionAt(const QPointF &point) const;

private:
    struct Piece;

    void layOutAll();
    void extendFrom(int from);
    // Lays the open end out again from `m_open` to the end of the text; closes its upper lines
    // when it grew long.
    void layOutOpenEnd();
    // The last piece joins the closed ones.
    void closeBack();
    std::unique_ptr<Piece> makePiece(int start, int end, qreal top);
    // The top of the first line from `from` on that is not the line of `before` (its start and
    // length in the text) at that place; below the last of them when all are.
    qreal firstChangedLine(qreal from, const std::vector<std::pair<int, int>> &before) const;

    QFont m_font;
    qreal m_lineWidth = 0;
    QString m_text;
    // Closed pieces, top to bottom; the last piece is the open end, from m_open to the text's end.
    std::vector<std::unique_ptr<Piece>> m_pieces;
    int m_open = 0;
    qreal m_closedHeight = 0;
    qreal m_closedWidest = 0;
    int m_closedLines = 0;
    int m_breaks = 0; // line breaks in the text
    qreal m_height = 0;
    qreal m_widest = 0;
};
