/*
 * Draws each row from its model roles alone, so one delegate serves every row of a list. paint()
 * first separates notices from cards; for a card it fixes the tile at the left and the chevron at
 * the right, then gives the name and the second line the width between them. The helpers
 * paintTile() and paintSecondLine() change the painter freely and rely on paint() to save and
 * restore it.
 */
#include "ai/AiPartnerCardDelegate.h"

#include "ai/AiPartnerRules.h"
#include "ai/AiStyle.h"
#include "ai/CardPaint.h"
#include "core/AvatarLoader.h"
#include "core/Palette.h"
#include "core/Paths.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using cardpaint::sized;

constexpr int kTileSize = 40;
constexpr int kTileRadius = 8;
constexpr int kPaddingX = 16;
constexpr int kBlockGap = 12;
constexpr int kNameSize = 14;
constexpr int kLineGap = 4;
constexpr int kPillHeight = 18;
constexpr int kPillPadding = 8;
constexpr int kPillGap = 6;
constexpr int kSmallSize = 11;
constexpr int kSignSize = 12;
constexpr int kChevronSize = 20;
constexpr int kNoticeSize = 14;
constexpr int kNoticeHeight = 48;

// Fits the picture into the tile without distorting it: one of 80 by 40 is scaled to 40 by 20 and
// drawn at y = 10, with transparent space above and below. A picture that fails to load gives a
// null pixmap, which paintTile() takes as the sign to draw a letter.
QPixmap roundedAiPicture()
{
    const QPixmap source(paths::iconPath(QStringLiteral("icon_ai.png")));
    if (source.isNull())
        return QPixmap();
    const QPixmap scaled =
        source.scaled(kTileSize, kTileSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap result(kTileSize, kTileSize);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kTileSize, kTileSize), kTileRadius, kTileRadius);
    painter.setClipPath(clip);
    painter.drawPixmap((kTileSize - scaled.width()) / 2, (kTileSize - scaled.height()) / 2, scaled);
    return result;
}

} // namespace

AiPartnerCardDelegate::AiPartnerCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_aiPicture(roundedAiPicture())
{}

QSize AiPartnerCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Has to agree with the branch in paint(): a notice is laid out in its own height, not that of
    // a card.
    if (index.data(NoticeRole).toBool())
        return {aipartners::kCardWidth, kNoticeHeight};
    return {aipartners::kCardWidth, aipartners::kCardHeight};
}

void AiPartnerCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // The view goes on to use the same painter for other rows, so each way out of this method has
    // to restore it.
    painter->save();
    const QRect row = option.rect;
    if (index.data(NoticeRole).toBool()) {
        painter->setPen(palette::colour(palette::kAiPartnerMuted));
        painter->setFont(sized(option.font, kNoticeSize));
        painter->drawText(row, Qt::AlignCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    // Filled first, since everything after it is drawn on top.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, palette::colour(palette::kAccentFaint));
    painter->setPen(palette::colour(palette::kSeparator));
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    // QRect::center() rounds down, which the + 1 makes up for: in a row of 68 pixels starting at 0
    // the centre is 33, the tile starts at 14 and ends at 53, and 14 pixels stay free on both
    // sides.
    const QRect tile(row.left() + kPaddingX, row.center().y() - kTileSize / 2 + 1, kTileSize,
                     kTileSize);
    paintTile(painter, tile, index);

    const QFont chevronFont = sized(option.font, kChevronSize);
    const int chevronWidth = QFontMetrics(chevronFont).horizontalAdvance(QStringLiteral("›"));
    const QRect chevron(row.right() - kPaddingX - chevronWidth, row.top(), chevronWidth,
                        row.height());
    painter->setPen(palette::colour(palette::kAiPartnerChevron));
    painter->setFont(chevronFont);
    painter->drawText(chevron, Qt::AlignCenter, QStringLiteral("›"));

    // QRect::right() is the last pixel inside, hence the + 1. In a row starting at 0 the tile
    // covers 16 to 55 and the text begins at 68.
    const int left = tile.right() + 1 + kBlockGap;
    const int width = chevron.left() - kBlockGap - left;
    const QFont nameFont = sized(option.font, kNameSize, QFont::DemiBold);
    const int nameHeight = QFontMetrics(nameFont).height();
    // Name, gap and second line are centred as one block: with a name 20 pixels high the block is
    // 42, so it starts 21 above the centre. The height of a pill is reserved even when the second
    // line is a sign.
    const int top = row.center().y() - (nameHeight + kLineGap + kPillHeight) / 2;
    painter->setPen(palette::colour(palette::kMenuText));
    painter->setFont(nameFont);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(QRect(left, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, width));
    paintSecondLine(painter, QRect(left, top + nameHeight + kLineGap, width, kPillHeight),
                    option.font, index);
    painter->restore();
}

void AiPartnerCardDelegate::paintTile(QPainter *painter, const QRect &tile,
                                      const QModelIndex &index) const
{
    const QString icon = index.data(IconRole).toString();
    QPixmap picture;
    // A partner with an icon URL never falls back to the AI picture: while the loader gives a null
    // picture, the coloured letter tile below is drawn.
    if (!icon.isEmpty())
        picture = AvatarLoader::instance()->picture(
            icon, AvatarLoader::windowStyle(kTileSize, kTileRadius));
    else
        picture = m_aiPicture;
    if (!picture.isNull()) {
        painter->drawPixmap(tile.topLeft(), picture);
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(index.data(ColourRole).toString()));
    painter->drawRoundedRect(QRectF(tile), kTileRadius, kTileRadius);
    painter->setPen(QColor(palette::kOnAccent));
    painter->setFont(sized(painter->font(), 16, QFont::Bold));
    painter->drawText(tile, Qt::AlignCenter | Qt::TextSingleLine,
                      index.data(LetterRole).toString());
}

void AiPartnerCardDelegate::paintSecondLine(QPainter *painter, const QRect &line, const QFont &base,
                                            const QModelIndex &index) const
{
    // The second line shows either tags or the sign, never both.
    const QStringList pills = index.data(PillsRole).toStringList();
    if (pills.isEmpty()) {
        const QFont font = sized(base, kSignSize);
        painter->setPen(palette::colour(palette::kAiPartnerMuted));
        painter->setFont(font);
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(index.data(CardSignRole).toString(),
                                                        Qt::ElideRight, line.width()));
        return;
    }
    const QFont font = sized(base, kSmallSize);
    const QFontMetrics metrics(font);
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing);
    int x = line.left();
    for (const QString &pill : pills) {
        // A pill is its text plus 8 pixels on each side, cut to the space left. A text of 30 wants
        // 46; with 40 left the pill is 40 wide and its text is elided to 24.
        const int width =
            qMin(metrics.horizontalAdvance(pill) + 2 * kPillPadding, line.right() - x);
        // At 16 pixels or less there is no room for text between the paddings. Returning here also
        // leaves out the "more" text, which would have no room either.
        if (width <= 2 * kPillPadding)
            return;
        const QRect box(x, line.top(), width, kPillHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette::colour(palette::kAiPartnerPill));
        painter->drawRoundedRect(QRectF(box), kPillHeight / 2.0, kPillHeight / 2.0);
        painter->setPen(palette::colour(palette::kAiPartnerPillText));
        painter->drawText(box.adjusted(kPillPadding, 0, -kPillPadding, 0), Qt::AlignCenter,
                          metrics.elidedText(pill, Qt::ElideRight, width - 2 * kPillPadding));
        x += width + kPillGap;
    }
    // x already stands one gap behind the last pill. This text is not elided, only confined to the
    // rest of the line.
    const QString more = index.data(MoreRole).toString();
    if (!more.isEmpty() && x < line.right()) {
        painter->setPen(palette::colour(palette::kAiPartnerMore));
        painter->drawText(QRect(x, line.top(), line.right() - x, kPillHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, more);
    }
}
