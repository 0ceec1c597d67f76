/*
 * Lays out, paints and hit-tests the diary rows. For a post, layoutOf() works out every rectangle
 * from the item's rectangle, the font and the model's roles, and painting, size hints and link
 * tests all go through it, so a link is clicked exactly where it is drawn. Nothing is cached: each
 * call lays the post out again. Header and notice rows have fixed heights and no layout. A change
 * to a font or padding has to be made both where text is measured and where it is drawn.
 */
#include "ai/AiCircleDiaryDelegate.h"

#include "ai/AiCircleDiaryModel.h"
#include "ai/AiStyle.h"
#include "ai/CardPaint.h"
#include "core/AvatarLoader.h"
#include "core/Palette.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

using cardpaint::lineHeight;
using cardpaint::sized;

const QMargins kCardPadding(12, 10, 12, 10);
constexpr int kSpacing = 6;
constexpr int kContentSize = 13;
constexpr int kThumbnailSide = 60;
constexpr int kThumbnailRadius = 6;
constexpr int kMoreSize = 12;
constexpr int kReplySize = 12;
const QMargins kReplyPadding(8, 4, 8, 4);
constexpr int kReplyRadius = 6;
constexpr int kBottomSize = 11;
constexpr int kBottomLine = 16;
constexpr int kHeaderSize = 13;
constexpr int kHeaderHeight = 30;
const QMargins kHeaderInset(16, 4, 16, 4);
constexpr int kNoticeHeight = 80;
const QString kReplyText = QStringLiteral("回复");
const QString kDeleteText = QStringLiteral("删除");

AiCircleDiaryModel::Kind kindOf(const QModelIndex &index)
{
    return AiCircleDiaryModel::Kind(index.data(AiCircleDiaryModel::KindRole).toInt());
}

// Pictures are requested with the tile's own side and radius, because paintPost() draws them at
// the tile's top left corner without scaling.
AvatarLoader::Style thumbnailStyle()
{
    return AvatarLoader::windowStyle(kThumbnailSide, kThumbnailRadius);
}

// Where a post's parts lie in its item.
struct PostLayout
{
    QRect card;
    QRect content; // empty without content
    QList<QRect> thumbnails;
    QRect more; // empty without "+N"
    QList<QRect> replies;
    QRect time;
    QRect reply;
    QRect remove;
};

// Places the thumbnails and "+N" on one line, which never wraps, and returns the top of the next
// part. With neither present it returns top unchanged, so no gap is left. Three thumbnails from x
// = 28 lie at 28, 94 and 160, "+N" starts at 226, and the next part starts 66 pixels lower.
int pictureLine(PostLayout &layout, const QRect &inner, int top, const QFont &base,
                const QModelIndex &index)
{
    const int count = index.data(AiCircleDiaryModel::ThumbnailsRole).toStringList().size();
    const int more = index.data(AiCircleDiaryModel::MoreRole).toInt();
    if (count == 0 && more == 0)
        return top;
    // Without thumbnails "+N" stands alone, and the line is only as high as its text.
    const int height = count > 0 ? kThumbnailSide : lineHeight(base, kMoreSize);
    int left = inner.left();
    for (int i = 0; i < count; ++i) {
        layout.thumbnails.append(QRect(left, top, kThumbnailSide, kThumbnailSide));
        left += kThumbnailSide + kSpacing;
    }
    if (more > 0) {
        const QString text = QStringLiteral("+%1").arg(more);
        layout.more =
            QRect(left, top, QFontMetrics(sized(base, kMoreSize)).horizontalAdvance(text), height);
    }
    return top + height + kSpacing;
}

// Stacks the parts downwards, with top always holding the first free pixel row. The height of
// itemRect does not matter to the result's bottom edge, since the card's bottom is set at the end
// from what was stacked; the width does matter, as it decides how text wraps.
PostLayout layoutOf(const QRect &itemRect, const QFont &base, const QModelIndex &index)
{
    PostLayout layout;
    layout.card = cardpaint::cardRect(itemRect);
    const QRect inner = layout.card.marginsRemoved(kCardPadding);
    int top = inner.top();
    const QString content = index.data().toString();
    if (!content.isEmpty()) {
        layout.content =
            QRect(inner.left(), top, inner.width(),
                  cardpaint::wrappedHeight(sized(base, kContentSize), content, inner.width()));
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: content at top 10
        // with height 20 has bottom 29, and the next part starts at 36.
        top = layout.content.bottom() + 1 + kSpacing;
    }
    top = pictureLine(layout, inner, top, base, index);
    const QFont replyFont = sized(base, kReplySize);
    // Replies wrap inside the box's side padding. paintPost() removes the same margins before
    // drawing; a different width there would wrap the text into more or fewer lines than the box
    // was sized for.
    const int replyTextWidth = inner.width() - kReplyPadding.left() - kReplyPadding.right();
    for (const QString &line : index.data(AiCircleDiaryModel::RepliesRole).toStringList()) {
        const int height = cardpaint::wrappedHeight(replyFont, line, replyTextWidth) +
                           kReplyPadding.top() + kReplyPadding.bottom();
        layout.replies.append(QRect(inner.left(), top, inner.width(), height));
        top += height + kSpacing;
    }
    // The fixed height is a minimum, so a font with taller lines enlarges the bottom line instead
    // of being cut.
    const int lineHeightPx = qMax(kBottomLine, lineHeight(base, kBottomSize));
    const QFontMetrics links(sized(base, kBottomSize));
    const int replyWidth = links.horizontalAdvance(kReplyText);
    // The bottom line is filled from the right, and replyRight is the edge just past the last
    // usable pixel. With an edge of 300 and both links 22 wide, delete starts at 278, the edge
    // moves to 272, reply starts at 250 and the time must end before 244. Without a delete link,
    // reply takes the right end itself.
    int replyRight = inner.right() + 1;
    // Only the user's own post can be deleted: others' offer a reply alone.
    if (index.data(AiCircleDiaryModel::OwnRole).toBool()) {
        const int deleteWidth = links.horizontalAdvance(kDeleteText);
        layout.remove = QRect(replyRight - deleteWidth, top, deleteWidth, lineHeightPx);
        replyRight = layout.remove.left() - kSpacing;
    }
    layout.reply = QRect(replyRight - replyWidth, top, replyWidth, lineHeightPx);
    layout.time =
        QRect(inner.left(), top, layout.reply.left() - kSpacing - inner.left(), lineHeightPx);
    // The bottom is inclusive, hence the - 1: a line at top 100 with height 16 ends at 115, and
    // the padding of 10 puts the card's bottom at 125.
    layout.card.setBottom(top + lineHeightPx - 1 + kCardPadding.bottom());
    return layout;
}

} // namespace

QRect AiCircleDiaryDelegate::linkRect(Link link, const QRect &itemRect, const QFont &base,
                                      const QModelIndex &index)
{
    if (kindOf(index) != AiCircleDiaryModel::PostRow || link == NoLink)
        return QRect();
    const PostLayout layout = layoutOf(itemRect, base, index);
    // For a post by someone else the delete rectangle was never set, so it is empty and contains
    // no point.
    return link == ReplyLink ? layout.reply : layout.remove;
}

QRect AiCircleDiaryDelegate::thumbnailRect(int n, const QRect &itemRect, const QFont &base,
                                           const QModelIndex &index)
{
    if (kindOf(index) != AiCircleDiaryModel::PostRow)
        return QRect();
    // value() gives an empty rectangle when n is out of range, so callers need not check the
    // number of thumbnails first.
    return layoutOf(itemRect, base, index).thumbnails.value(n);
}

AiCircleDiaryDelegate::Link AiCircleDiaryDelegate::linkAt(const QPoint &point,
                                                          const QRect &itemRect, const QFont &base,
                                                          const QModelIndex &index)
{
    // The two rectangles never overlap, so the order of the tests does not affect the answer.
    for (Link link : {ReplyLink, DeleteLink}) {
        if (linkRect(link, itemRect, base, index).contains(point))
            return link;
    }
    return NoLink;
}

void AiCircleDiaryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // The view uses one painter for many rows; without save and restore, this row's font, pen and
    // render hint would carry over to the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (kindOf(index)) {
    case AiCircleDiaryModel::NoticeRow:
        cardpaint::paintNotice(painter, option.rect, index.data().toString(), option.font);
        break;
    case AiCircleDiaryModel::MonthRow:
        painter->setFont(sized(option.font, kHeaderSize, QFont::DemiBold));
        painter->setPen(palette::colour(palette::kTextSecondary));
        painter->drawText(option.rect.marginsRemoved(kHeaderInset),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
        break;
    case AiCircleDiaryModel::PostRow:
        paintPost(painter, option, index);
        break;
    }
    painter->restore();
}

// Draws the parts at the rectangles from layoutOf(), with the same fonts it measured them with.
// Parts a post lacks have empty rectangles and are skipped.
void AiCircleDiaryDelegate::paintPost(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QFont &base = option.font;
    const PostLayout layout = layoutOf(option.rect, base, index);
    cardpaint::fillRounded(painter, layout.card, cardpaint::kCardRadius,
                           palette::colour(palette::kOverlayFaint));
    if (!layout.content.isEmpty()) {
        painter->setFont(sized(base, kContentSize));
        painter->setPen(palette::colour(palette::kMenuText));
        painter->drawText(layout.content, Qt::TextWordWrap, index.data().toString());
    }
    const QStringList urls = index.data(AiCircleDiaryModel::ThumbnailsRole).toStringList();
    for (int i = 0; i < layout.thumbnails.size(); ++i) {
        const QRect &tile = layout.thumbnails.at(i);
        // The plain tile is painted first, so a picture that is still null leaves a visible
        // placeholder of the same size.
        cardpaint::fillRounded(painter, tile, kThumbnailRadius, palette::colour(palette::kField));
        const QPixmap picture = AvatarLoader::instance()->picture(urls.value(i), thumbnailStyle());
        if (!picture.isNull())
            painter->drawPixmap(tile.topLeft(), picture);
    }
    if (!layout.more.isEmpty()) {
        painter->setFont(sized(base, kMoreSize));
        painter->setPen(palette::colour(palette::kTextSecondary));
        painter->drawText(
            layout.more, Qt::AlignLeft | Qt::AlignVCenter,
            QStringLiteral("+%1").arg(index.data(AiCircleDiaryModel::MoreRole).toInt()));
    }
    const QStringList replies = index.data(AiCircleDiaryModel::RepliesRole).toStringList();
    painter->setFont(sized(base, kReplySize));
    // Boxes and reply texts are paired by position: both come from RepliesRole in the same order.
    for (int i = 0; i < layout.replies.size(); ++i) {
        const QRect &box = layout.replies.at(i);
        cardpaint::fillRounded(painter, box, kReplyRadius, palette::colour(palette::kCircleReply));
        painter->setPen(palette::colour(palette::kTextSecondary));
        painter->drawText(box.marginsRemoved(kReplyPadding), Qt::TextWordWrap, replies.value(i));
    }

    painter->setFont(sized(base, kBottomSize));
    painter->setPen(palette::colour(palette::kPlaceholderText));
    painter->drawText(layout.time, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(AiCircleDiaryModel::TimeRole).toString());
    // The hover colour is tested against the same rectangle that linkAt() uses, so a link lights
    // up exactly where it can be clicked.
    const bool overReply = layout.reply.contains(hoverPoint());
    painter->setPen(palette::colour(overReply ? palette::kAccentLight : palette::kAccent));
    painter->drawText(layout.reply, Qt::AlignCenter, kReplyText);
    if (layout.remove.isEmpty())
        return;
    const bool overDelete = layout.remove.contains(hoverPoint());
    painter->setPen(palette::colour(overDelete ? palette::kMemoDeleteHover : palette::kMemoDelete));
    painter->drawText(layout.remove, Qt::AlignCenter, kDeleteText);
}

QSize AiCircleDiaryDelegate::sizeHint(const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const int width = cardpaint::viewWidth(option);
    switch (kindOf(index)) {
    case AiCircleDiaryModel::NoticeRow:
        return QSize(width, kNoticeHeight);
    case AiCircleDiaryModel::MonthRow:
        return QSize(width, kHeaderHeight);
    case AiCircleDiaryModel::PostRow:
        break;
    }
    // The row's height is not known yet, so the layout runs in a rectangle one pixel high and the
    // card's resulting height is read back. The width must match the one the row is painted with,
    // or the text would wrap differently from what was measured.
    const PostLayout layout = layoutOf(QRect(0, 0, width, 1), option.font, index);
    return QSize(width, cardpaint::itemHeight(layout.card.height()));
}

bool AiCircleDiaryDelegate::clickableAt(const QPoint &pos, const QRect &itemRect, const QFont &base,
                                        const QModelIndex &index) const
{
    return linkAt(pos, itemRect, base, index) != NoLink;
}

void AiCircleDiaryDelegate::cardClicked(const QPoint &pos, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    // Any position off the reply link counts as delete, so this must be called only for positions
    // that clickableAt() accepts.
    const int commentId = index.data(AiCircleDiaryModel::CommentIdRole).toInt();
    if (linkAt(pos, option.rect, option.font, index) == ReplyLink)
        emit replyClicked(commentId);
    else
        emit deleteClicked(commentId);
}
