/*
 * Works out where each part of a room row goes and paints it there. sizeHint and paintMessage both
 * take their geometry from layoutOf, so the height the view reserves is the height painting fills.
 * paint picks the branch by row type and passes message rows to paintMessage, which draws avatar
 * and name and then calls paintBubble or paintCard. Text is measured before it is drawn, so font
 * sizes, widths and paddings appear on both sides and have to change together. Rich text goes
 * through one cache of laid-out documents that measuring and painting share.
 */
#include "lanroom/RoomMessageDelegate.h"

#include "core/Palette.h"
#include "core/TextFit.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace {

constexpr int kNameGap = 2;   // between the name line and the bubble
constexpr int kColumnGap = 8; // between the avatar and the column
// The bubble paddings are added when a size is measured in richTextSize and layoutOf, and taken
// off again in paintBubble before text is drawn.
constexpr int kPadH = 12;
constexpr int kPadV = 8;
constexpr int kBubbleRadius = 12;
constexpr int kPictureRadius = 10;
constexpr int kSeparatorPad = 6;
// layoutOf adds this above and below the hint's text, and paint insets the row by the same amount.
constexpr int kHintPad = 60;
constexpr int kCardMargin = 12;
constexpr int kCardSpacing = 8;
constexpr int kCardIcon = 36;
constexpr int kCardIconGap = 10;
constexpr int kRichTextEmoji = 20;

// Measured in layoutOf and drawn in paintBubble, both at 13 px, so the bubble fits the text
// exactly.
const QString kPictureGone = QStringLiteral("🖼 图片已不可用");

// Keeps the family and style of the view's font but sets the size in pixels, so the row geometry
// does not depend on the size the view's font came with.
QFont sized(const QFont &base, int pixels, int weight = QFont::Normal)
{
    QFont font(base);
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QColor colour(const char *name)
{
    return palette::colour(name);
}

// The avatar circle: a downloaded picture covering it, else a letter on a filled disc.
struct CircleAvatar
{
    int diameter = RoomMessageDelegate::kAvatarSize;
    QString letter;
    QPixmap pixmap;
    QColor background = colour(palette::kAvatarPlaceholder);
    QColor letterColor = Qt::white;

    void paint(QPainter *painter, const QPoint &at, const QFont &base) const
    {
        // The clip, the translation and the hints stay inside this save and restore; a leaked clip
        // would cut off the name and bubble painted next.
        painter->save();
        painter->translate(at);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect square(0, 0, diameter, diameter);
        QPainterPath circle;
        circle.addEllipse(square);
        painter->setClipPath(circle);
        if (pixmap.isNull()) {
            painter->fillRect(square, background);
            painter->setPen(letterColor);
            // The letter scales with the disc: a diameter of 34 gives int(14.28), so 14 px.
            painter->setFont(sized(base, int(diameter * 0.42), QFont::Bold));
            painter->drawText(square, Qt::AlignCenter, letter);
        } else {
            // The larger ratio makes the picture cover the circle instead of fitting inside it.
            // For a diameter of 34 and a 68 × 136 pixmap the ratios are 0.5 and 0.25, so it is
            // scaled by 0.5 to 34 × 68.
            const qreal factor = qMax(qreal(diameter) / pixmap.width(),
                                      qreal(diameter) / pixmap.height());
            const QSize size(qRound(pixmap.width() * factor), qRound(pixmap.height() * factor));
            const QPixmap scaled =
                pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // The overhang is split evenly by a negative offset, -17 for a height of 68 in a
            // circle of 34, and the clip path removes it.
            painter->drawPixmap((diameter - scaled.width()) / 2,
                                (diameter - scaled.height()) / 2, scaled);
        }
        painter->restore();
    }
};

// Height of the text when word-wrapped to the width. The rectangle is made very tall so that its
// height does not limit the measurement.
int textHeight(const QFont &font, int width, const QString &text)
{
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, text)
        .height();
}

// Width left for the group name beside the icon: 260 - 24 - 36 - 10 = 190. cardHeight measures
// with it and paintCard draws with it, so the name wraps the same way in both.
int cardNameWidth()
{
    return RoomMessageDelegate::kCardWidth - 2 * kCardMargin - kCardIcon - kCardIconGap;
}

// Width of the card's full lines, 260 - 24 = 236, shared by measuring and painting like
// cardNameWidth.
int cardLineWidth()
{
    return RoomMessageDelegate::kCardWidth - 2 * kCardMargin;
}

// One string for both cardHeight and paintCard, so the reserved height belongs to the text that is
// drawn.
const QString &cardHint()
{
    static const QString hint = QStringLiteral("点加入即进群聊，跨网络持久");
    return hint;
}

// An invalid border colour, the default, means no outline.
void fillRounded(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill,
                 const QColor &border = QColor())
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    painter->setBrush(fill);
    // A 1 px pen is centred on the path, so the outline is drawn half a pixel inside. For a
    // rectangle from 0 to 100 the path runs from 0.5 to 99.5 and the stroke stays within the
    // rectangle.
    painter->drawRoundedRect(border.isValid() ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect,
                             radius, radius);
    painter->restore();
}

} // namespace

// The cache limit is a total cost, and document() inserts at the default cost of 1, so up to 200
// documents are kept.
RoomMessageDelegate::RoomMessageDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_documents(200)
{
}

// Defined here because the header only forward-declares QTextDocument, and destroying the cache
// deletes the documents, which needs the complete type.
RoomMessageDelegate::~RoomMessageDelegate() = default;

// The source is called from paintMessage each time a named row with an avatar URL is painted. A
// null pixmap makes the row show its letter.
void RoomMessageDelegate::setAvatarSource(std::function<QPixmap(const QString &)> source)
{
    m_avatarSource = std::move(source);
}

// Returns the laid-out document for this HTML, building it on first use. The cache owns it, and a
// later insert may evict and delete it, so callers use the pointer at once and do not keep it.
QTextDocument *RoomMessageDelegate::document(const QString &html, const QFont &font) const
{
    const QString key = QString::number(font.pixelSize()) + font.family() + QLatin1Char('|') + html;
    if (QTextDocument *cached = m_documents.object(key))
        return cached;
    auto *doc = new QTextDocument;
    // The default margin would add to kPadH and kPadV, which callers already apply around the
    // document.
    doc->setDocumentMargin(0);
    doc->setDefaultFont(sized(font, 14));
    doc->setHtml(html);
    // As wide as its lines need, the reach of their last glyphs included.
    textfit::fitDocument(*doc, kBubbleMaxWidth - 2 * kPadH);
    m_documents.insert(key, doc);
    return doc;
}

QSize RoomMessageDelegate::richTextSize(const QString &html, const QFont &font) const
{
    const QSizeF size = document(html, font)->size();
    return QSize(qCeil(size.width()) + 2 * kPadH, qCeil(size.height()) + 2 * kPadV);
}

// Adds up the same stack that paintCard walks down: name line, origin line, hint and join button,
// with a gap after each of the first three. With a name 20 high and two lines of 15 this is 24 +
// 36 + 15 + 15 + 30 + 24 = 144.
int RoomMessageDelegate::cardHeight(const RoomRow &row, const QFont &font) const
{
    const int nameHeight = textHeight(sized(font, 14, QFont::DemiBold), cardNameWidth(), row.cardName);
    const int from = textHeight(sized(font, 11), cardLineWidth(), row.cardFrom);
    const int hint = textHeight(sized(font, 11), cardLineWidth(), cardHint());
    return 2 * kCardMargin + qMax(kCardIcon, nameHeight) + from + hint + kJoinHeight +
           3 * kCardSpacing;
}

// The single source of row geometry. Separator and hint rows get a height only and leave the
// rectangles null; join is filled for cards alone.
RoomMessageDelegate::Layout RoomMessageDelegate::layoutOf(const RoomRow &row, int width,
                                                          const QFont &font) const
{
    Layout layout;
    const int inner = qMax(0, width - 2 * kSideMargin);
    if (row.type == RoomRow::Type::Separator) {
        layout.height = QFontMetrics(sized(font, 11)).height() + 2 * kSeparatorPad + kRowSpacing;
        return layout;
    }
    if (row.type == RoomRow::Type::Hint) {
        // The font size must match the one paint picks for hints, or the wrapped text needs
        // another height than the one reserved.
        const QFont hintFont = sized(font, row.hintNeedsLogin ? 13 : 12);
        layout.height = textHeight(hintFont, inner, row.text) + 2 * kHintPad;
        return layout;
    }

    // Plain text and pictures bring their size in the row; the other kinds are measured here.
    QSize bubble = row.bubbleSize;
    if (row.content == RoomRow::Content::RichText)
        bubble = richTextSize(row.text, font);
    else if (row.content == RoomRow::Content::PictureGone)
        bubble = QSize(QFontMetrics(sized(font, 13)).horizontalAdvance(kPictureGone) + 2 * kPadH,
                       QFontMetrics(sized(font, 13)).height() + 2 * kPadV);
    else if (row.content == RoomRow::Content::Card)
        bubble = QSize(kCardWidth, cardHeight(row, font));

    const int nameHeight = row.name.isEmpty() ? 0 : QFontMetrics(sized(font, 11)).height();
    const int top = nameHeight > 0 ? nameHeight + kNameGap : 0;
    // The column keeps an avatar's space free on both sides, so own and other bubbles share its
    // limits. At a width of 400 it runs from 58 to 342, which caps bubbles at 284.
    const int columnRight = width - kSideMargin - kAvatarSize - kColumnGap;
    const int columnLeft = kSideMargin + kAvatarSize + kColumnGap;
    const int columnWidth = qMax(0, columnRight - columnLeft);
    bubble.setWidth(qMin(bubble.width(), columnWidth));

    if (row.mine) {
        layout.avatar = QRect(width - kSideMargin - kAvatarSize, 0, kAvatarSize, kAvatarSize);
        // The name line is inset by 2 px on the side where the bubble touches the column's edge.
        layout.name = QRect(columnLeft, 0, columnWidth - 2, nameHeight);
        layout.bubble = QRect(QPoint(columnRight - bubble.width(), top), bubble);
    } else {
        layout.avatar = QRect(kSideMargin, 0, kAvatarSize, kAvatarSize);
        layout.name = QRect(columnLeft + 2, 0, columnWidth - 2, nameHeight);
        layout.bubble = QRect(QPoint(columnLeft, top), bubble);
    }
    if (row.content == RoomRow::Content::Card) {
        // QRect::bottom() is the last row inside, hence the + 1. In a card 144 high at the top of
        // the row the button starts at 143 + 1 - 12 - 30 = 102, where paintCard's text and its
        // last gap end.
        layout.join = QRect(layout.bubble.left() + kCardMargin,
                            layout.bubble.bottom() + 1 - kCardMargin - kJoinHeight,
                            kCardWidth - 2 * kCardMargin, kJoinHeight);
    }
    // A low bubble still leaves room for the whole avatar, so a message row is at least 34 + 6 =
    // 40 high.
    layout.height = qMax(kAvatarSize, layout.bubble.bottom() + 1) + kRowSpacing;
    return layout;
}

QSize RoomMessageDelegate::sizeHint(const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const RoomRow row = index.data(RoomMessageModel::RowRole).value<RoomRow>();
    // Rows span the list's width; the option's rectangle is not laid out yet.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    return QSize(qMax(width, 1), layoutOf(row, width, option.font).height);
}

void RoomMessageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const RoomRow row = index.data(RoomMessageModel::RowRole).value<RoomRow>();
    const QRect rect = option.rect;
    painter->save();
    switch (row.type) {
    case RoomRow::Type::Separator:
        painter->setFont(sized(option.font, 11));
        painter->setPen(colour(palette::kDiscoverMuted));
        // The row spacing that layoutOf added at the bottom is taken off first, so the text is
        // centred in the visible part.
        painter->drawText(rect.adjusted(kSideMargin, 0, -kSideMargin, -kRowSpacing),
                          Qt::AlignCenter, row.text);
        break;
    case RoomRow::Type::Hint:
        painter->setFont(sized(option.font, row.hintNeedsLogin ? 13 : 12));
        painter->setPen(colour(palette::kDiscoverMuted));
        painter->drawText(rect.adjusted(kSideMargin, kHintPad, -kSideMargin, -kHintPad),
                          Qt::AlignCenter | Qt::TextWordWrap, row.text);
        break;
    case RoomRow::Type::Message:
        paintMessage(painter, row, rect, option.font);
        break;
    }
    painter->restore();
}

void RoomMessageDelegate::paintMessage(QPainter *painter, const RoomRow &row, const QRect &rect,
                                       const QFont &font) const
{
    const Layout layout = layoutOf(row, rect.width(), font);
    // From here on the rectangles of layoutOf can be used as they are. The restore at the end of
    // paint undoes the shift.
    painter->translate(rect.topLeft());

    CircleAvatar avatar;
    avatar.letter = row.letter;
    // Anonymous rows keep the letter disc, and the avatar source is not asked for them.
    if (row.anon) {
        avatar.letterColor = colour(palette::kDiscoverSoft);
    } else if (m_avatarSource && !row.avatarUrl.isEmpty()) {
        avatar.pixmap = m_avatarSource(row.avatarUrl);
    }
    avatar.paint(painter, layout.avatar.topLeft(), font);

    if (!row.name.isEmpty()) {
        painter->setFont(sized(font, 11));
        painter->setPen(colour(palette::kDiscoverMuted));
        // Taken after setFont so that the name is elided with the metrics it is drawn with.
        const QFontMetrics metrics(painter->font());
        const Qt::Alignment side = row.mine ? Qt::AlignRight : Qt::AlignLeft;
        painter->drawText(layout.name, int(side | Qt::AlignVCenter) | Qt::TextSingleLine,
                          metrics.elidedText(row.name, Qt::ElideRight, layout.name.width()));
    }
    if (row.content == RoomRow::Content::Card)
        paintCard(painter, row, layout.bubble, font);
    else
        paintBubble(painter, row, layout.bubble, font);
}

// Picture, unavailable picture and rich text finish inside the switch; plain text leaves it for
// the shared code below. Cards do not come this way, since paintMessage sends them to paintCard.
void RoomMessageDelegate::paintBubble(QPainter *painter, const RoomRow &row, const QRect &bubble,
                                      const QFont &font) const
{
    const QColor fill = colour(row.mine ? palette::kAccent : palette::kField);
    switch (row.content) {
    case RoomRow::Content::Picture: {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(bubble), kPictureRadius, kPictureRadius);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The picture has square corners, so the rounding comes from the clip, and the save around
        // it keeps the clip from the rows painted later.
        painter->setClipPath(clip);
        painter->drawImage(bubble, row.picture);
        painter->restore();
        return;
    }
    case RoomRow::Content::PictureGone:
        // Uses the neutral field colour for own rows too, because the muted text is the same on
        // both sides.
        fillRounded(painter, bubble, kBubbleRadius, colour(palette::kField));
        painter->setFont(sized(font, 13));
        painter->setPen(colour(palette::kDiscoverMuted));
        painter->drawText(bubble.adjusted(kPadH, kPadV, -kPadH, -kPadV),
                          Qt::AlignLeft | Qt::AlignVCenter, kPictureGone);
        return;
    case RoomRow::Content::RichText: {
        fillRounded(painter, bubble, kBubbleRadius, fill);
        QTextDocument *doc = document(row.text, font);
        painter->save();
        // The document draws from its own origin, so the painter is moved to the bubble's padded
        // corner.
        painter->translate(bubble.topLeft() + QPoint(kPadH, kPadV));
        QAbstractTextDocumentLayout::PaintContext context;
        // Sets the colour of text that has none of its own in the HTML, so the cached document can
        // serve own and other rows alike.
        context.palette.setColor(QPalette::Text,
                                 row.mine ? QColor(Qt::white) : colour(palette::kMenuText));
        doc->documentLayout()->draw(painter, context);
        painter->restore();
        return;
    }
    case RoomRow::Content::Text:
    case RoomRow::Content::Card:
        break;
    }
    // Own bubbles pass an invalid colour and so get no outline.
    fillRounded(painter, bubble, kBubbleRadius, fill,
                row.mine ? QColor() : colour(palette::kSeparator));
    painter->setFont(sized(font, 14));
    painter->setPen(row.mine ? QColor(Qt::white) : colour(palette::kMenuText));
    // Wrapping anywhere fills each line as the bubble's size assumes.
    painter->drawText(bubble.adjusted(kPadH + 1, kPadV + 1, -kPadH, -kPadV),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, row.text);
}

// Draws from top to bottom in the order cardHeight adds up; a change to a font, width or gap
// belongs in both.
void RoomMessageDelegate::paintCard(QPainter *painter, const RoomRow &row, const QRect &card,
                                    const QFont &font) const
{
    fillRounded(painter, card, kBubbleRadius,
                colour(row.mine ? palette::kRoomOwnCard : palette::kField),
                colour(palette::kDiscoverCardBorder));
    const QRect inner = card.adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin);

    const QRect icon(inner.topLeft(), QSize(kCardIcon, kCardIcon));
    fillRounded(painter, icon, 8, colour(palette::kAccent));
    painter->setPen(Qt::white);
    painter->setFont(sized(font, 16, QFont::Bold));
    painter->drawText(icon, Qt::AlignCenter, QStringLiteral("群"));

    const QFont nameFont = sized(font, 14, QFont::DemiBold);
    const int nameHeight = textHeight(nameFont, cardNameWidth(), row.cardName);
    const int lineHeight = qMax(kCardIcon, nameHeight);
    // The name box is as tall as the icon or the name, whichever is taller, so a one-line name is
    // centred beside the icon while a long one grows downwards.
    const QRect name(icon.right() + 1 + kCardIconGap, inner.top(), cardNameWidth(), lineHeight);
    painter->setFont(nameFont);
    painter->setPen(colour(palette::kMenuText));
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, row.cardName);

    const QFont small = sized(font, 11);
    int y = inner.top() + lineHeight + kCardSpacing;
    const int fromHeight = textHeight(small, cardLineWidth(), row.cardFrom);
    painter->setFont(small);
    painter->setPen(colour(palette::kDiscoverMuted));
    painter->drawText(QRect(inner.left(), y, cardLineWidth(), fromHeight),
                      Qt::AlignLeft | Qt::TextWordWrap, row.cardFrom);
    y += fromHeight + kCardSpacing;
    painter->setPen(colour(palette::kDiscoverSoft));
    // The strip below this line is left unpainted for the button at layout.join.
    painter->drawText(QRect(inner.left(), y, cardLineWidth(), textHeight(small, cardLineWidth(), cardHint())),
                      Qt::AlignLeft | Qt::TextWordWrap, cardHint());
}
