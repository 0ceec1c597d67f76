#include "ai/CardPaint.h"

#include "core/Palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace cardpaint {

namespace {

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

int lineHeight(const QFont &base, int pixelSize, QFont::Weight weight)
{
    return QFontMetrics(sized(base, pixelSize, weight)).height();
}

void paintCard(QPainter *painter, const QRect &card, const QColor &fill)
{
    QPainterPath path;
    path.addRoundedRect(card, kCardRadius, kCardRadius);
    painter->fillPath(path, fill);
}

int noticeHeight(const QFont &base)
{
    return kNoticeTop + 2 * lineHeight(base, kNoticeSize);
}

void paintNotice(QPainter *painter, const QRect &itemRect, const QString &text, const QFont &base)
{
    painter->setFont(sized(base, kNoticeSize));
    painter->setPen(palette::colour(palette::kPlaceholderText));
    painter->drawText(itemRect.adjusted(0, kNoticeTop, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                      text);
}

} // namespace cardpaint
