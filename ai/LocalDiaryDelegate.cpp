/*
 * Paints and measures the rows of the local diary list and turns a click on one into a request to
 * delete or open it. paint() and sizeHint() add up the same parts in the same order, header,
 * preview if there is one, then date, so a change to one needs the same change in the other.
 * deleteRect() serves both painting and clicking, which keeps the visible link and its click area
 * together. A row with a notice text takes a separate path through cardpaint in both.
 */
#include "ai/LocalDiaryDelegate.h"

#include "ai/AiStyle.h"
#include "ai/CardPaint.h"
#include "ai/LocalDiaryModel.h"
#include "core/Palette.h"

#include <QFontMetrics>
#include <QJsonDocument>
#include <QPainter>

namespace {

using cardpaint::lineHeight;
using cardpaint::sized;

// The card's padding and line spacing.
const QMargins kCardPadding(14, 10, 10, 10);
constexpr int kSpacing = 6;
constexpr int kTitleSize = 14;
constexpr int kDeleteSize = 12;
constexpr int kPreviewSize = 12;
constexpr int kDateSize = 11;
const QString kDeleteText = QStringLiteral("删除");

QRect contentRect(const QRect &itemRect)
{
    // Text is laid out inside this rectangle, the card less its padding; sizeHint() takes its
    // wrapping width from here too.
    return LocalDiaryDelegate::cardRect(itemRect).marginsRemoved(kCardPadding);
}

int previewHeight(const QFont &base, const QString &text, int width)
{
    return cardpaint::wrappedHeight(sized(base, kPreviewSize), text, width);
}

int headerHeight(const QFont &base)
{
    // The title and the delete link share one row, as high as the taller of their fonts, so
    // neither is cut.
    return qMax(lineHeight(base, kTitleSize, QFont::DemiBold), lineHeight(base, kDeleteSize));
}

} // namespace

QRect LocalDiaryDelegate::deleteRect(const QRect &itemRect, const QFont &base) const
{
    const QRect content = contentRect(itemRect);
    const int width = QFontMetrics(sized(base, kDeleteSize)).horizontalAdvance(kDeleteText);
    // QRect::right() is the last pixel inside, hence the + 1: with right at 289 and a width of 24
    // the link covers 266 to 289.
    return QRect(content.right() - width + 1, content.top(), width, headerHeight(base));
}

void LocalDiaryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont &base = option.font;
    const QString notice = index.data(LocalDiaryModel::NoticeRole).toString();
    if (!notice.isEmpty()) {
        cardpaint::paintNotice(painter, option.rect, notice, base);
        // This early way out needs its own restore() to match the save() above.
        painter->restore();
        return;
    }
    cardpaint::fillRounded(painter, cardRect(option.rect), cardpaint::kCardRadius,
                           palette::colour(palette::kOverlayFaint));

    const QRect content = contentRect(option.rect);
    const int header = headerHeight(base);
    int left = content.left();
    const QString emoji = index.data(LocalDiaryModel::EmojiRole).toString();
    // Measured and drawn with the same font, since the title starts where the emoji's width ends.
    const QFont emojiFont = cardpaint::emojiFont(base, kTitleSize);
    if (!emoji.isEmpty()) {
        painter->setFont(emojiFont);
        painter->setPen(palette::colour(palette::kMenuText));
        const int width = QFontMetrics(emojiFont).horizontalAdvance(emoji);
        painter->drawText(QRect(left, content.top(), width, header), Qt::AlignVCenter, emoji);
        // Without an emoji, left stays at the content's edge and the title moves there.
        left += width + kSpacing;
    }
    // An element that was not an object has no id to delete by.
    const bool deletable = index.data(LocalDiaryModel::DiaryRole).toString() != QLatin1String("{}");
    // Worked out even when the link is not drawn, because the title's right end is taken from it.
    const QRect link = deleteRect(option.rect, base);
    if (deletable) {
        painter->setFont(sized(base, kDeleteSize));
        painter->setPen(palette::colour(link.contains(hoverPoint()) ? palette::kDiaryDeleteHover
                                                                    : palette::kDiaryDelete));
        painter->drawText(link, Qt::AlignVCenter | Qt::AlignRight, kDeleteText);
    }
    const QFont titleFont = sized(base, kTitleSize, QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(palette::colour(palette::kMenuText));
    // The title gets what lies between the emoji and the link, less a 6 px gap, and longer text is
    // elided to that width rather than running under the link.
    const QRect titleRect(left, content.top(), link.left() - kSpacing - left, header);
    painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight,
                                                         titleRect.width()));

    int top = content.top() + header + kSpacing;
    const QString preview = index.data(LocalDiaryModel::PreviewRole).toString();
    if (!preview.isEmpty()) {
        // Wrapped at the content width, as in sizeHint(); a different width here could need more
        // lines than the item has room for.
        const int height = previewHeight(base, preview, content.width());
        painter->setFont(sized(base, kPreviewSize));
        painter->setPen(palette::colour(palette::kTextSecondary));
        painter->drawText(QRect(content.left(), top, content.width(), height), Qt::TextWordWrap,
                          preview);
        // The date moves down only when a preview was drawn, so a row without one leaves no gap.
        top += height + kSpacing;
    }
    painter->setFont(sized(base, kDateSize));
    painter->setPen(palette::colour(palette::kPlaceholderText));
    painter->drawText(QRect(content.left(), top, content.width(), lineHeight(base, kDateSize)),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(LocalDiaryModel::DateRole).toString());
    painter->restore();
}

QSize LocalDiaryDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QFont &base = option.font;
    const int width = cardpaint::viewWidth(option);
    if (!index.data(LocalDiaryModel::NoticeRole).toString().isEmpty())
        return QSize(width, cardpaint::noticeHeight(base));
    const int contentWidth = contentRect(QRect(0, 0, width, 1)).width();
    // With a header of 20 and a date line of 14 this is 20 + 6 + 14 = 40. A preview of 30 adds 36,
    // the padding 20 and the item margins 8, which makes an item of 104.
    int height = headerHeight(base) + kSpacing + lineHeight(base, kDateSize);
    const QString preview = index.data(LocalDiaryModel::PreviewRole).toString();
    if (!preview.isEmpty())
        height += previewHeight(base, preview, contentWidth) + kSpacing;
    return QSize(width, cardpaint::itemHeight(height + kCardPadding.top() + kCardPadding.bottom()));
}

void LocalDiaryDelegate::cardClicked(const QPoint &pos, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const QJsonObject diary =
        QJsonDocument::fromJson(index.data(LocalDiaryModel::DiaryRole).toString().toUtf8())
            .object();
    // Text that is empty, does not parse or holds no object also ends up as an empty object here,
    // so such a row answers no click, not even one where the link would be.
    if (diary.isEmpty())
        return;
    // Tested first because the link lies inside the card, where any other spot opens the entry.
    // Deleting passes just the id, opening the whole object.
    if (deleteRect(option.rect, option.font).contains(pos))
        emit deleteClicked(index.data(LocalDiaryModel::IdRole).toString());
    else
        emit openClicked(diary);
}
