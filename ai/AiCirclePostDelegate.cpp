/*
 * Draws a post as a card whose height follows its wrapped text. layoutOf() computes every
 * rectangle from the item's rectangle, the view's font and the content, and both paint() and
 * sizeHint() use it. Fonts and spacings must therefore change in one place for both, or the
 * painted card would no longer fit the height reserved for its row.
 */
#include "ai/AiCirclePostDelegate.h"

#include "ai/AiCirclePostModel.h"
#include "ai/AiStyle.h"
#include "ai/CardPaint.h"
#include "core/Palette.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

using cardpaint::lineHeight;
using cardpaint::sized;

const QMargins kCardPadding(12, 10, 12, 10);
constexpr int kBadgeSide = 28;
constexpr int kBadgeGap = 6;
constexpr int kSpacing = 4;
constexpr int kContentTop = 6;
constexpr int kTimeTop = 4;
// The constants ending in Size are font sizes passed to sized() and lineHeight(); kBadgeSide above
// is the circle's width and height.
constexpr int kBadgeSize = 12;
constexpr int kAuthorSize = 12;
constexpr int kContentSize = 13;
constexpr int kTimeSize = 11;

// Where a post's parts lie in its item.
struct PostLayout
{
    QRect card;
    QRect badge;
    QRect author;
    QRect content;
    QRect time;
};

PostLayout layoutOf(const QRect &itemRect, const QFont &base, const QString &content)
{
    PostLayout layout;
    layout.card = cardpaint::cardRect(itemRect);
    // The incoming height may be too small for the padding, so only the left, top, right and width
    // of this rectangle are used.
    const QRect inner = layout.card.marginsRemoved(kCardPadding);
    layout.badge = QRect(inner.topLeft(), QSize(kBadgeSide, kBadgeSide));
    // QRect::right() is the last pixel inside, hence the + 1. With a card at 0,0 the badge covers
    // x 12 to 39, and the author starts at 39 + 1 + 6 = 46.
    const int authorLeft = layout.badge.right() + 1 + kBadgeGap;
    layout.author = QRect(authorLeft, inner.top(), inner.right() + 1 - authorLeft, kBadgeSide);
    // In the same example the badge ends at y 37, so the content starts at 37 + 1 + 4 + 6 = 48.
    const int contentTop = layout.badge.bottom() + 1 + kSpacing + kContentTop;
    layout.content =
        QRect(inner.left(), contentTop, inner.width(),
              cardpaint::wrappedHeight(sized(base, kContentSize), content, inner.width()));
    layout.time = QRect(inner.left(), layout.content.bottom() + 1 + kSpacing + kTimeTop,
                        inner.width(), lineHeight(base, kTimeSize));
    // The card's real height is known only now, from the last line plus the bottom padding; it
    // replaces the height passed in.
    layout.card.setBottom(layout.time.bottom() + kCardPadding.bottom());
    return layout;
}

} // namespace

void AiCirclePostDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // The view uses the same painter for other rows, so pen, brush, font and render hints are put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont &base = option.font;
    const QString content = index.data().toString();
    const PostLayout layout = layoutOf(option.rect, base, content);
    const QColor faint = palette::colour(palette::kOverlayFaint);
    cardpaint::fillRounded(painter, layout.card, cardpaint::kCardRadius, faint);
    // A second coat of the same overlay colour sets the hovered card apart.
    if (option.state & QStyle::State_MouseOver)
        cardpaint::fillRounded(painter, layout.card, cardpaint::kCardRadius, faint);

    painter->setPen(Qt::NoPen);
    painter->setBrush(palette::colour(palette::kCircleBadge));
    painter->drawEllipse(layout.badge);
    painter->setFont(sized(base, kBadgeSize, QFont::DemiBold));
    painter->setPen(palette::colour(palette::kOnAccent));
    painter->drawText(layout.badge, Qt::AlignCenter,
                      index.data(AiCirclePostModel::BadgeRole).toString());

    // The name is shortened with the metrics of the very font it is drawn in; other metrics could
    // cut it too early or too late.
    const QFont authorFont = sized(base, kAuthorSize, QFont::Medium);
    painter->setFont(authorFont);
    painter->setPen(palette::colour(palette::kCircleAuthor));
    painter->drawText(layout.author, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(authorFont)
                          .elidedText(index.data(AiCirclePostModel::AuthorRole).toString(),
                                      Qt::ElideRight, layout.author.width()));

    painter->setFont(sized(base, kContentSize));
    painter->setPen(palette::colour(palette::kMenuText));
    // Same font size and width as layoutOf() measured with, so the lines break where the height
    // was computed for.
    painter->drawText(layout.content, Qt::TextWordWrap, content);

    painter->setFont(sized(base, kTimeSize));
    painter->setPen(palette::colour(palette::kPlaceholderText));
    painter->drawText(layout.time, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(AiCirclePostModel::TimeRole).toString());
    painter->restore();
}

QSize AiCirclePostDelegate::sizeHint(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const int width = cardpaint::viewWidth(option);
    // A height of 1 is enough here, because layoutOf() derives the card's bottom from its content.
    const PostLayout layout = layoutOf(QRect(0, 0, width, 1), option.font, index.data().toString());
    return QSize(width, cardpaint::itemHeight(layout.card.height()));
}
