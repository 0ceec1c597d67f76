/*
 * Paints one transcript row in the row's own coordinates. The painter is moved to the row's
 * corner, the geometry for the same width gives the rectangles, and the row's type picks the
 * branch: one centred line, wrapped tip text, or a message. A message gets its avatar, name and
 * mark here, then its kind's painter receives the same geometry and this delegate. The painter's
 * state is saved first and restored at the end, so no branch may return early.
 */
#include "chatview/TranscriptDelegate.h"

#include "chatview/BubblePainters.h"
#include "chatview/TranscriptPaint.h"
#include "chatview/TranscriptStyle.h"
#include "core/Palette.h"

#include <QPainter>

using namespace transcriptstyle;
using namespace transcriptpaint;

// A row's frame: its avatar, the sender's name and the send marks; the bubble is its kind's
// painter's (BubblePainters).

namespace {

void paintAvatar(QPainter *p, const QRect &r, const QString &text, const QPixmap &picture)
{
    if (!picture.isNull()) {
        p->drawPixmap(r, picture);
        return;
    }
    // Only the background is kept, one picture for each size and pixel ratio, so rows with
    // different letters share it; the letter goes on top.
    const QPixmap shape =
        remembered(QStringLiteral("transcript-avatar:%1x%2").arg(r.width()).arg(r.height()),
                   r.size(), ratioOf(p), [&](QPainter *q) {
                       fillRounded(q, QRect(QPoint(0, 0), r.size()), 7,
                                   color(palette::kAvatarPlaceholder));
                   });
    p->drawPixmap(r.topLeft(), shape);
    drawLine(p, r, pixelFont(12, QFont::Bold), kWhite, text, Qt::AlignCenter);
}

void paintFailureMark(QPainter *p, const QRect &r)
{
    p->setPen(Qt::NoPen);
    p->setBrush(color(palette::kFailure));
    p->drawEllipse(r);
    drawLine(p, r, pixelFont(11, QFont::Bold), color(palette::kOnAccent), QStringLiteral("!"),
             Qt::AlignCenter);
}

// A small grey clock: the IM layer has the message but has not acknowledged it yet.
void paintPendingMark(QPainter *p, const QRect &r)
{
    // The inset leaves room for half the pen's width. In a 16 px square the face spans 1.5 to 14.5
    // with its centre at 8, so the hands reach up to 5 and right to 10.5.
    const QRectF face = QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5);
    QPen pen(color(palette::kTextSecondary), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(face);
    const QPointF centre = face.center();
    p->drawLine(centre, QPointF(centre.x(), face.top() + 3.5));
    p->drawLine(centre, QPointF(face.right() - 4, centre.y()));
}

} // namespace

void TranscriptDelegate::paintRow(QPainter *p, const TranscriptRow &row, const QRect &rect,
                                  const Look &look) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(rect.topLeft());
    const Geometry g = geometryOf(row, rect.width());
    switch (row.type) {
    case TranscriptRow::Type::Separator:
        drawLine(p, g.text, pixelFont(10), color(palette::kTextMuted), row.shownText,
                 Qt::AlignCenter);
        break;
    case TranscriptRow::Type::Tip:
        p->setFont(pixelFont(12));
        p->setPen(QColor(255, 255, 255, 89));
        p->drawText(g.text.adjusted(kTipPadH, kTipPadV, -kTipPadH, -kTipPadV),
                    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, row.shownText);
        break;
    case TranscriptRow::Type::Message:
        paintAvatar(p, g.avatar, row.avatarText, look.avatar);
        if (!g.sender.isEmpty()) {
            drawLine(p, g.sender.adjusted(kSenderIndent, 0, 0, 0), pixelFont(11),
                     color(palette::kTextSecondary), row.shownSender);
        }
        // Failure wins over pending, and the clock needs only a non-empty mark, so geometryOf
        // decides which rows get one.
        if (!g.mark.isEmpty() && row.message.failed)
            paintFailureMark(p, g.mark);
        else if (!g.mark.isEmpty())
            paintPendingMark(p, g.mark);
        // A kind with no painter leaves the row without a bubble.
        if (const bubblepainters::Painter *painter = bubblepainters::painterFor(row.message.kind))
            painter->paint(p, row, g, *this);
        break;
    }
    p->restore();
}
