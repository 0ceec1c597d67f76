/*
 * Draws a conversation row in layers: the background and the avatar go straight to the view, the
 * texts, pin and badge come from a cached picture laid over them. On a cache miss textLayer() has
 * geometry() work out the places and cut the texts, then paintTexts() and paintMarks() draw them
 * into a new picture. A row with a notice stops after the background and the notice. Fonts, time
 * heights and icons are made on first use inside const methods, hence the mutable members; the
 * fonts and heights belong to one view font and are replaced together.
 */
#include "mainwindow/ConversationListDelegate.h"

#include "chatview/EmojiTable.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/RowPainter.h"

#include <QColor>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>

namespace {

using Model = ConversationListModel;

// The row's inner box: 16 px in from the row's sides, 10 px from its top.
constexpr int kInnerLeft = 16;
constexpr int kInnerTop = 10;
constexpr int kColumnSpacing = 12;
constexpr int kNameHeight = 20;
// The name and preview lines overlap by a pixel: 40 px of lines in a 36 px box.
constexpr int kPreviewTop = 19;
constexpr int kPreviewHeight = 18;
constexpr int kPinBox = 16;
constexpr int kPinSize = 14;
constexpr int kPinSpacing = 4;
constexpr int kBadgeGap = 6;
constexpr int kBadgeHeight = 18;
constexpr int kBadgePadding = 5;
// Half of kBadgeHeight, so the ends are half circles and a badge of the least width, 18 px, is a
// full circle. The two values have to change together.
constexpr int kBadgeRadius = 9;
constexpr int kNameFontSize = 14;
constexpr int kPreviewFontSize = 12;
constexpr int kMarkFontSize = 11;

// "icon_ai.png" inside the rounded tile, or a null pixmap when the file is missing.
QPixmap roundedAiIcon()
{
    QPixmap icon;
    if (!icon.load(paths::iconPath(QStringLiteral("icon_ai.png"))) || icon.isNull())
        return QPixmap();
    const int size = rowpaint::kAvatarSize;
    // The icon keeps its proportions, so one that is not square fills the tile in one direction
    // and leaves the rest transparent.
    const QPixmap scaled = icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap tile(size, size);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), rowpaint::kAvatarRadius,
                        rowpaint::kAvatarRadius);
    // The clip cuts only what is painted after it, so it has to be set before the icon is drawn.
    p.setClipPath(clip);
    p.drawPixmap(0, 0, scaled);
    return tile;
}

// A preview with emoji codes: the codes drawn as their pictures, standing on the text's line as in
// the bubble, the line centred in the room and cut where the room ends.
void paintEmojiLine(QPainter *painter, const QRect &room, const QString &text)
{
    // Measures with the font already set on the painter; the caller sets font and pen first.
    const QFontMetrics metrics(painter->font());
    const int side = metrics.height() - 2;
    const QList<EmojiPiece> pieces = emojiPieces(text);
    // The text's line, in the fonts its characters are drawn in.
    QString words;
    for (const EmojiPiece &piece : pieces)
        words += piece.picturePath.isEmpty() ? piece.text : QString();
    // A preview made of pictures alone has no words. The single space still gives the line the
    // font's ascent and descent to stand the pictures on.
    QTextLayout layout(words.isEmpty() ? QStringLiteral(" ") : words, painter->font());
    layout.beginLayout();
    const QTextLine textLine = layout.createLine();
    layout.endLayout();
    const InlineEmojiLine line =
        inlineEmojiLine(textLine.ascent(), textLine.descent(), metrics.xHeight(), side);
    // Centres the line, then goes down by its ascent to the baseline: in a room 18 px high, an
    // ascent of 11 and a descent of 3 leave 4 px, so the baseline is 2 + 11 = 13 px below the top.
    const qreal baseline =
        room.top() + (room.height() - (line.ascent + line.descent)) / 2 + line.ascent;
    int x = room.left();
    for (const EmojiPiece &piece : pieces) {
        if (x >= room.right())
            break;
        if (piece.picturePath.isEmpty()) {
            // QRect::right() is the last column inside the rectangle, hence the + 1: in a room
            // from 10 to 109 with x at 60, 50 columns are left.
            const int rest = room.right() + 1 - x;
            painter->drawText(QPointF(x, baseline),
                              metrics.elidedText(piece.text, Qt::ElideRight, rest));
            // Advances by the uncut width. A piece that had to be cut thus carries x past the end
            // of the room, and the next turn of the loop stops.
            x += metrics.horizontalAdvance(piece.text);
            continue;
        }
        // A picture is drawn whole or not at all, and the first one that does not fit ends the
        // line, so no later text slips in behind the gap.
        if (x + side > room.right() + 1)
            break;
        // The side is in the key because the application's one pixmap cache is shared, and the
        // same file may be wanted at another size.
        const QString key = QStringLiteral("list-emoji:%1:%2").arg(side).arg(piece.picturePath);
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            picture = QPixmap(piece.picturePath)
                          .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPixmapCache::insert(key, picture);
        }
        painter->drawPixmap(QPointF(x, baseline + line.pictureTop), picture);
        x += side;
    }
}

} // namespace

struct ConversationListDelegate::Fonts
{
    explicit Fonts(const QFont &viewFont)
        : base(viewFont)
        , name(rowpaint::font(viewFont, kNameFontSize, QFont::Medium))
        , preview(rowpaint::font(viewFont, kPreviewFontSize))
        , time(rowpaint::font(viewFont, kMarkFontSize))
        , badge(rowpaint::font(viewFont, kMarkFontSize, QFont::DemiBold))
        , nameMetrics(name)
        , previewMetrics(preview)
        , timeMetrics(time)
        , badgeMetrics(badge)
    {}

    QFont base;
    QFont name;
    QFont preview;
    QFont time;
    QFont badge;
    // Members are initialised in the order they are declared, so the metrics have to stay below
    // the fonts they are built from.
    QFontMetrics nameMetrics;
    QFontMetrics previewMetrics;
    QFontMetrics timeMetrics;
    QFontMetrics badgeMetrics;
};

ConversationListDelegate::ConversationListDelegate(QObject *parent)
    : QAbstractItemDelegate(parent)
{}

ConversationListDelegate::~ConversationListDelegate() = default;

// The reference holds until a call with a different font, which replaces the whole set.
const ConversationListDelegate::Fonts &ConversationListDelegate::fontsFor(const QFont &base) const
{
    if (!m_fonts || m_fonts->base != base) {
        m_fonts = std::make_unique<Fonts>(base);
        // The heights were measured with the old time font and would be wrong for the new one.
        m_timeHeights.clear();
    }
    return *m_fonts;
}

// As tall as the text's own line, which a fallback font for Chinese makes taller.
int ConversationListDelegate::timeHeight(const Fonts &fonts, const QString &time) const
{
    const auto known = m_timeHeights.constFind(time);
    if (known != m_timeHeights.constEnd())
        return *known;
    // The large rectangle is only room to measure in. If the font's own height is 13 and the text,
    // drawn partly in a taller fallback font, needs 16, the result is 16.
    const int height = qMax(
        fonts.timeMetrics.height(),
        fonts.timeMetrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::TextSingleLine, time).height());
    m_timeHeights.insert(time, height);
    return height;
}

void ConversationListDelegate::setAvatarPicture(rowpaint::AvatarPicture picture)
{
    // The cached text layers hold no avatar, so none of them goes stale when the source of
    // pictures changes.
    m_avatarPicture = std::move(picture);
}

QSize ConversationListDelegate::sizeHint(const QStyleOptionViewItem &,
                                         const QModelIndex &index) const
{
    // The model decides the height, which lets its empty row be taller than a conversation row.
    return index.data(Qt::SizeHintRole).toSize();
}

// The widths follow the design's row: the right column is as wide as the pin and time or the
// badge, the name and preview take what is left.
ConversationListDelegate::Geometry
ConversationListDelegate::geometry(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Geometry g;
    const QRect row = rowpaint::rowRect(option.rect);
    const QPoint inner = row.topLeft() + QPoint(kInnerLeft, kInnerTop);
    // The last column inside the padding, not the one after it; widths counted back from it
    // therefore need a + 1.
    const int innerRight = row.right() - kInnerLeft;
    g.avatar = QRect(inner, QSize(rowpaint::kAvatarSize, rowpaint::kAvatarSize));

    const Fonts &fonts = fontsFor(option.font);
    const QString time = index.data(Model::TimeRole).toString();
    const int timeWidth = fonts.timeMetrics.horizontalAdvance(time);
    const bool pinned = index.data(Model::PinnedRole).toBool();
    const int textHeight = timeHeight(fonts, time);
    const int lineHeight = pinned ? qMax(kPinBox, textHeight) : textHeight;
    const QString badge = index.data(Model::BadgeRole).toString();
    // Never narrower than it is high: a text 7 px wide needs 7 + 2 * 5 = 17 and is widened to 18,
    // while one 20 px wide gets 30.
    const int badgeWidth =
        badge.isEmpty()
            ? 0
            : qMax(kBadgeHeight, fonts.badgeMetrics.horizontalAdvance(badge) + 2 * kBadgePadding);
    // For a pinned row with a time 30 px wide, the first line needs 16 + 4 + 30 = 50; a badge 24
    // px wide fits below it, so the column is 50 wide.
    const int rightWidth = qMax((pinned ? kPinBox + kPinSpacing : 0) + timeWidth, badgeWidth);
    const int rightLeft = innerRight + 1 - rightWidth;
    g.time = QRect(innerRight + 1 - timeWidth, inner.y(), timeWidth, lineHeight);
    // The pin stands at the column's left edge, so a badge wider than pin and time together moves
    // it away from the time.
    if (pinned)
        g.pin = QRect(rightLeft, inner.y(), kPinBox, kPinBox);
    // Placed under lineHeight and not the text's height, so the pin's box, which may be taller
    // than the time, stays clear of the badge.
    if (!badge.isEmpty())
        g.badge = QRect(innerRight + 1 - badgeWidth, inner.y() + lineHeight + kBadgeGap,
                        badgeWidth, kBadgeHeight);

    const int middleLeft = g.avatar.right() + 1 + kColumnSpacing;
    // With middleLeft at 64 and rightLeft at 214 this is 138, columns 64 to 201, and the 12 after
    // them are the gap. In a very narrow view the difference goes negative, and the zero keeps the
    // rectangles and the cutting valid.
    const int middleWidth = qMax(0, rightLeft - kColumnSpacing - middleLeft);
    g.name = QRect(middleLeft, inner.y(), middleWidth, kNameHeight);
    g.preview = QRect(middleLeft, inner.y() + kPreviewTop, middleWidth, kPreviewHeight);
    g.nameText = fonts.nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                              Qt::ElideRight, middleWidth);
    if (index.data(Model::MentionedRole).toBool())
        g.mark = convrules::mentionMark();
    const int markWidth = fonts.previewMetrics.horizontalAdvance(g.mark);
    // The mark comes out of the preview's room first: with 138 px and a mark of 50, the preview is
    // cut to 88. Without a mention the mark is empty and takes nothing.
    g.previewText = fonts.previewMetrics.elidedText(index.data(Model::PreviewRole).toString(),
                                                    Qt::ElideRight,
                                                    qMax(0, middleWidth - markWidth));
    return g;
}

void ConversationListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    rowpaint::paintRowBackground(painter, option);
    // The model gives a notice for its empty row and an empty string for a conversation, so this
    // tells the two apart.
    const QString notice = index.data(Model::NoticeRole).toString();
    if (!notice.isEmpty()) {
        rowpaint::paintNotice(painter, option.rect, notice, palette::colour(palette::kCardHint),
                              option.font);
        return;
    }
    const QRect row = rowpaint::rowRect(option.rect);
    // Kept out of the cached layer: the avatar's picture may arrive later, and the placeholder's
    // colour depends on the row's place. The rectangle is the one geometry() gives, without the
    // cost of the rest.
    paintAvatar(painter, option, index,
                QRect(row.topLeft() + QPoint(kInnerLeft, kInnerTop),
                      QSize(rowpaint::kAvatarSize, rowpaint::kAvatarSize)));
    painter->drawPixmap(option.rect.topLeft(), textLayer(painter, option, index));
}

// A row's texts and marks depend on its data and size alone, so a row that only moved, or was
// painted again beside one that changed, draws them from a picture made once.
QPixmap ConversationListDelegate::textLayer(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // The key has to name whatever the layer shows or is laid out by. A new text or mark drawn
    // there needs its role here too, or rows would show an outdated picture.
    QString key = QStringLiteral("conversationrow|%1x%2@%3|%4|%5|")
                      .arg(option.rect.width())
                      .arg(option.rect.height())
                      .arg(ratio)
                      .arg(index.data(Model::PinnedRole).toBool() ? 1 : 0)
                      .arg(index.data(Model::MentionedRole).toBool() ? 1 : 0);
    key += option.font.key();
    // Each text with its length before it, so no two rows' texts run into the same key.
    for (const QVariant &part : {index.data(Qt::DisplayRole), index.data(Model::PreviewRole),
                                 index.data(Model::TimeRole), index.data(Model::BadgeRole)}) {
        const QString text = part.toString();
        // "ab" then "c" gives "|2:ab|1:c", while "a" then "bc" gives "|1:a|2:bc".
        key += QLatin1Char('|') + QString::number(text.size()) + QLatin1Char(':') + text;
    }
    QPixmap layer;
    if (QPixmapCache::find(key, &layer))
        return layer;
    // Made in device pixels but drawn on in the view's units: an item of 280x60 at a ratio of 2
    // gets 560x120 pixels and is still painted as 280x60.
    layer = QPixmap(option.rect.size() * ratio);
    layer.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the background and avatar already painted have to
    // show through.
    layer.fill(Qt::transparent);
    {
        // The inner block ends this painter before the picture is put in the cache and returned,
        // as a pixmap must not be shared while it is painted on.
        QPainter layerPainter(&layer);
        QStyleOptionViewItem at(option);
        // Laid out from the origin, so the picture does not depend on where the row stands and
        // serves it after a move.
        at.rect.moveTopLeft(QPoint(0, 0));
        const Geometry g = geometry(at, index);
        const Fonts &fonts = fontsFor(option.font);
        paintTexts(&layerPainter, fonts, g);
        paintMarks(&layerPainter, fonts, g, index);
    }
    // The cache may refuse or later drop the picture; the row is still drawn from the local copy,
    // and a later paint makes it again.
    QPixmapCache::insert(key, layer);
    return layer;
}

void ConversationListDelegate::paintAvatar(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index, const QRect &tile) const
{
    const QString letter = index.data(Model::AvatarLetterRole).toString();
    switch (convrules::Row::Avatar(index.data(Model::AvatarRole).toInt())) {
    case convrules::Row::Avatar::Url:
        rowpaint::paintAvatar(painter, tile, m_avatarPicture,
                              index.data(Model::AvatarUrlRole).toString(), letter, option.font);
        break;
    case convrules::Row::Avatar::AiIcon:
        // Without the icon file the tile shows the letters "AI" on its own colour.
        if (aiIcon().isNull())
            rowpaint::paintLetterTile(painter, tile, palette::colour(palette::kAiTile),
                                      QStringLiteral("AI"), option.font);
        else
            rowpaint::paintPicture(painter, tile, aiIcon());
        break;
    case convrules::Row::Avatar::Placeholder:
        // The colour of the place the row is painted at, so a move needs no restyling.
        rowpaint::paintLetterTile(painter, tile,
                                  QColor::fromString(convrules::placeholderColour(index.row())),
                                  letter, option.font);
        break;
    }
}

void ConversationListDelegate::paintTexts(QPainter *painter, const Fonts &fonts,
                                          const Geometry &g) const
{
    painter->save();
    painter->setPen(palette::colour(palette::kText));
    painter->setFont(fonts.name);
    painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.nameText);
    painter->setFont(fonts.preview);
    QRect preview = g.preview;
    if (!g.mark.isEmpty()) {
        painter->setPen(palette::colour(palette::kUnread));
        QRect drawn;
        // Hands back the rectangle the mark really took, and the preview starts in the column
        // after it.
        painter->drawText(preview, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, g.mark,
                          &drawn);
        preview.setLeft(drawn.right() + 1);
    }
    painter->setPen(palette::colour(palette::kPreviewText));
    if (containsEmojiCode(g.previewText))
        paintEmojiLine(painter, preview, g.previewText);
    else
        painter->drawText(preview, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          g.previewText);
    painter->restore();
}

void ConversationListDelegate::paintMarks(QPainter *painter, const Fonts &fonts,
                                          const Geometry &g, const QModelIndex &index) const
{
    painter->save();
    if (!g.pin.isNull())
        painter->drawPixmap(g.pin.x(), g.pin.y() + (kPinBox - kPinSize) / 2, pinIcon());
    painter->setPen(palette::colour(palette::kTimeText));
    painter->setFont(fonts.time);
    // Aligned to the top because in a pinned row the rectangle can be taller than the text.
    painter->drawText(g.time, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Model::TimeRole).toString());
    if (!g.badge.isNull()) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette::colour(palette::kUnread));
        painter->drawRoundedRect(QRectF(g.badge), kBadgeRadius, kBadgeRadius);
        // The rounded shape was filled with no pen, so its edge adds no line; the number needs a
        // pen again or it would not be drawn.
        painter->setPen(Qt::white);
        painter->setFont(fonts.badge);
        painter->drawText(g.badge, Qt::AlignCenter | Qt::TextSingleLine,
                          index.data(Model::BadgeRole).toString());
    }
    painter->restore();
}

void ConversationListDelegate::loadIcons() const
{
    if (m_iconsLoaded)
        return;
    m_aiIcon = roundedAiIcon();
    m_pinIcon = QIcon(paths::iconPath(QStringLiteral("icon_pin.png"))).pixmap(kPinSize, kPinSize);
    // Set even when a file failed to load, so a missing icon is not looked for on disk again at
    // each paint.
    m_iconsLoaded = true;
}

const QPixmap &ConversationListDelegate::aiIcon() const
{
    loadIcons();
    return m_aiIcon;
}

const QPixmap &ConversationListDelegate::pinIcon() const
{
    loadIcons();
    return m_pinIcon;
}
