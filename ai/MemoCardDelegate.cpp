/*
 * Paints a memo's card, computes its height and tells a click on the delete link from one
 * elsewhere. No layout is stored: painting, hit testing and measuring derive their rectangles from
 * the item's rectangle and the base font through the same helpers, so drawn text, clickable areas
 * and row height stay in step as long as a change is made in those helpers. The texts come from
 * the model by role.
 */
#include "ai/MemoCardDelegate.h"

#include "ai/AiStyle.h"
#include "ai/CardPaint.h"
#include "ai/EmojiLine.h"
#include "ai/MemoListModel.h"
#include "chatview/EmojiTable.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>

namespace {

const QMargins kCardPadding(12, 11, 12, 11);
constexpr int kSpacing = 6;
constexpr int kPreviewTop = 4;
constexpr int kNoticeHeight = 80;
constexpr int kTitleSize = 14;
constexpr int kPreviewSize = 12;
constexpr int kFootSize = 11; // the date and the links
const QString kEditText = QStringLiteral("编辑");
const QString kDeleteText = QStringLiteral("删除");
// Measured with Chinese text, whose fallback font stands taller than the base font's line.
const QString kSample = QStringLiteral("国Ag");

int textHeight(const QFont &font)
{
    return QFontMetrics(font).boundingRect(kSample).height();
}

int titleHeight(const QFont &base)
{
    return textHeight(cardpaint::sized(base, kTitleSize, QFont::DemiBold));
}

int footHeight(const QFont &base)
{
    return textHeight(cardpaint::sized(base, kFootSize));
}

int previewHeight(const QFont &base, const QString &text, int width)
{
    // The font and the wrapping have to match those paint uses for the preview, or the text would
    // outgrow the height reserved for it.
    const QFont font = cardpaint::sized(base, kPreviewSize);
    if (containsEmojiCode(text))
        return emojiline::wrappedHeight(text, font, width);
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text)
        .height();
}

int viewWidth(const QStyleOptionViewItem &option)
{
    // While measuring, the row may not have its final rectangle yet, so the viewport gives the
    // width; option.rect serves when there is no item view.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : option.rect.width();
}

QRect contentRect(const QRect &itemRect)
{
    return CardListDelegate::cardRect(itemRect).marginsRemoved(kCardPadding);
}

int linkWidth(const QFont &base, const QString &text)
{
    return QFontMetrics(cardpaint::sized(base, kFootSize)).horizontalAdvance(text);
}

} // namespace

QRect MemoCardDelegate::deleteRect(const QRect &itemRect, const QFont &base) const
{
    const QRect content = contentRect(itemRect);
    const int width = linkWidth(base, kDeleteText);
    const int height = footHeight(base);
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. With a content right
    // edge of 299 and a text 24 wide, the link starts at 299 - 24 + 1 = 276 and fills 276 to 299.
    return QRect(content.right() - width + 1, content.bottom() - height + 1, width, height);
}

QRect MemoCardDelegate::editRect(const QRect &itemRect, const QFont &base) const
{
    const QRect remove = deleteRect(itemRect, base);
    const int width = linkWidth(base, kEditText);
    // Continuing that example, an edit text 24 wide starts at 276 - 6 - 24 = 246 and ends at 269,
    // leaving six free pixels before the delete link.
    return QRect(remove.left() - kSpacing - width, remove.top(), width, remove.height());
}

void MemoCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont &base = option.font;
    const QString notice = index.data(MemoListModel::NoticeRole).toString();
    // A notice row ends here, before a card or link is drawn; the early return needs its own
    // restore to balance the save above.
    if (!notice.isEmpty()) {
        cardpaint::paintNotice(painter, option.rect, notice, base);
        painter->restore();
        return;
    }
    cardpaint::paintCard(painter, cardRect(option.rect), cardFill(option, index));
    const QRect content = contentRect(option.rect);

    const QFont titleFont = cardpaint::sized(base, kTitleSize, QFont::DemiBold);
    const QRect titleRect(content.left(), content.top(), content.width(), titleHeight(base));
    const QString title = servertext::oneLine(index.data().toString());
    painter->setFont(titleFont);
    painter->setPen(palette::colour(palette::kMenuText));
    // Texts with emoji codes go to emojiline, which takes the font and colour as arguments; plain
    // text uses those set on the painter and is cut with an ellipsis.
    if (containsEmojiCode(title))
        emojiline::paint(painter, titleRect, title, titleFont, painter->pen().color(), false);
    else
        painter->drawText(
            titleRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, titleRect.width()));

    const QString preview = servertext::shown(index.data(MemoListModel::PreviewRole).toString());
    if (!preview.isEmpty()) {
        // The first pixel below the title is bottom() + 1, and 6 + 4 = 10 more separate the
        // preview from it; sizeHint counts the same gaps.
        const int top = titleRect.bottom() + 1 + kSpacing + kPreviewTop;
        const QRect previewRect(content.left(), top, content.width(),
                                previewHeight(base, preview, content.width()));
        painter->setFont(cardpaint::sized(base, kPreviewSize));
        painter->setPen(palette::colour(palette::kCardHint));
        if (containsEmojiCode(preview))
            emojiline::paint(painter, previewRect, preview, painter->font(), painter->pen().color(),
                             true);
        else
            painter->drawText(previewRect, Qt::TextWordWrap, preview);
    }

    const QRect remove = deleteRect(option.rect, base);
    const QRect edit = editRect(option.rect, base);
    painter->setFont(cardpaint::sized(base, kFootSize));
    painter->setPen(palette::colour(palette::kPlaceholderText));
    painter->drawText(
        QRect(content.left(), remove.top(), edit.left() - content.left(), remove.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        servertext::oneLine(index.data(MemoListModel::DateRole).toString()));
    paintLink(painter, edit, kEditText, base, palette::kAccent, palette::kAccentLight);
    paintLink(painter, remove, kDeleteText, base, palette::kMemoDelete, palette::kMemoDeleteHover);
    painter->restore();
}

void MemoCardDelegate::paintLink(QPainter *painter, const QRect &link, const QString &text,
                                 const QFont &base, const char *colour, const char *hover) const
{
    painter->setFont(cardpaint::sized(base, kFootSize));
    painter->setPen(palette::colour(link.contains(hoverPoint()) ? hover : colour));
    painter->drawText(link, Qt::AlignCenter, text);
}

QSize MemoCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFont &base = option.font;
    const int width = viewWidth(option);
    if (!index.data(MemoListModel::NoticeRole).toString().isEmpty())
        return QSize(width, kNoticeHeight);
    // Title, gap and foot are the least a card holds. With heights of 20 and 15 that is 20 + 6 +
    // 15 = 41; a preview 32 high adds 4 + 32 + 6 for 83, and the padding makes 105 before
    // itemHeight turns it into the row's height.
    int height = titleHeight(base) + kSpacing + footHeight(base);
    const QString preview = servertext::shown(index.data(MemoListModel::PreviewRole).toString());
    if (!preview.isEmpty()) {
        // The height of 1 is arbitrary, as just the width is used: the same margins come off as in
        // paint, so the preview wraps at the same places.
        const int contentWidth = contentRect(QRect(0, 0, width, 1)).width();
        height += kPreviewTop + previewHeight(base, preview, contentWidth) + kSpacing;
    }
    return QSize(width, itemHeight(height + kCardPadding.top() + kCardPadding.bottom()));
}

void MemoCardDelegate::cardClicked(const QPoint &pos, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // The delete link lies inside the card, so it is tested first; whatever misses it opens the
    // memo, which needs the whole record rather than the id.
    if (deleteRect(option.rect, option.font).contains(pos))
        emit deleteClicked(index.data(MemoListModel::IdRole).toInt());
    else
        emit openClicked(index.data(MemoListModel::MemoRole).toJsonObject());
}
