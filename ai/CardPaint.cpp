/*
 * Measures and paints what card lists have in common, working from a base font and an item's
 * rectangle. Text is measured through sized(), the same function that makes the font for painting,
 * so a height found here fits the text drawn later. cardRect() takes off the margins that
 * itemHeight() adds, and the two must stay in step. No state is kept between calls, and
 * paintNotice() leaves its font and pen set on the painter.
 */
#include "ai/CardPaint.h"

#include "core/DarkLooks.h"
#include "core/Palette.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>

namespace cardpaint {

namespace {

const QMargins kItemMargins(8, 4, 8, 4);
constexpr int kNoticeSize = 13;
constexpr int kNoticeTop = 40;

} // namespace

QFont sized(const QFont &base, int pixelSize, QFont::Weight weight)
{
    QFont font(base);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont emojiFont(const QFont &base, int pixelSize)
{
    QFont font = sized(base, pixelSize);
    // The base families stay in the list behind the emoji font, to supply characters it lacks.
    font.setFamilies(QStringList{QLatin1String(darklooks::kEmojiFontFamily)} + base.families());
    return font;
}

int lineHeight(const QFont &base, int pixelSize, QFont::Weight weight)
{
    return QFontMetrics(sized(base, pixelSize, weight)).height();
}

int wrappedHeight(const QFont &font, const QString &text, int width)
{
    // The height of 100000 is just room to wrap into; a width of zero or less, as in a very narrow
    // view, counts as 1.
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, qMax(1, width), 100000), Qt::TextWordWrap, text)
        .height();
}

int viewWidth(const QStyleOptionViewItem &option)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : option.rect.width();
}

QRect cardRect(const QRect &itemRect)
{
    return itemRect.marginsRemoved(kItemMargins);
}

int itemHeight(int cardHeight)
{
    // A card 60 px high needs an item of 60 + 4 + 4 = 68 px.
    return cardHeight + kItemMargins.top() + kItemMargins.bottom();
}

void fillRounded(QPainter *painter, const QRect &rect, int radius, const QColor &colour)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    painter->fillPath(path, colour);
}

void paintCard(QPainter *painter, const QRect &card, const QColor &fill)
{
    fillRounded(painter, card, kCardRadius, fill);
}

void paintNotice(QPainter *painter, const QRect &itemRect, const QString &text, const QFont &base)
{
    painter->setFont(sized(base, kNoticeSize));
    painter->setPen(palette::colour(palette::kPlaceholderText));
    painter->drawText(itemRect.adjusted(0, kNoticeTop, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                      text);
}

int noticeHeight(const QFont &base)
{
    return kNoticeTop + 2 * lineHeight(base, kNoticeSize);
}

} // namespace cardpaint
