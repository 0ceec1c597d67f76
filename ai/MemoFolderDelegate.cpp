/*
 * Paints the folder view's rows as one line of parts and reports a clicked row's id and name. To
 * lay out a card, paint moves the left edge of a shrinking rectangle past the icon, the name and
 * the count up to the chevron, with drawPart returning the width of what it drew. Row heights are
 * fixed, so sizeHint asks the model just to tell a notice from a card.
 */
#include "ai/MemoFolderDelegate.h"

#include "ai/CardPaint.h"
#include "ai/MemoFolderModel.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kRowHeight = 52;
constexpr int kNoticeHeight = 80;
const QMargins kCardPadding(14, 12, 14, 12);
constexpr int kSpacing = 10;
constexpr int kIconSize = 18;
constexpr int kNameSize = 14;
constexpr int kCountSize = 12;
constexpr int kChevronSize = 16;
const QString kIcon = QStringLiteral("📁");
const QString kAllMemosIcon = QStringLiteral("🗂");
const QString kChevron = QStringLiteral("›");

// Draws `text` at the left of `line`, vertically centred, and returns its width.
int drawPart(QPainter *painter, const QRect &line, const QString &text, const QFont &font,
             const char *colour)
{
    const int width = QFontMetrics(font).horizontalAdvance(text);
    painter->setFont(font);
    painter->setPen(palette::colour(colour));
    painter->drawText(QRect(line.left(), line.top(), width, line.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, text);
    return width;
}

} // namespace

void MemoFolderDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont &base = option.font;
    const QString notice = index.data(MemoFolderModel::NoticeRole).toString();
    if (!notice.isEmpty()) {
        cardpaint::paintNotice(painter, option.rect, notice, base);
        painter->restore();
        return;
    }
    const QRect card = cardRect(option.rect);
    cardpaint::paintCard(painter, card, cardFill(option, index));
    QRect line = card.marginsRemoved(kCardPadding);

    // The count and the chevron keep their width; the name takes what is left. The row of every
    // memo has no count.
    const QFont countFont = cardpaint::sized(base, kCountSize);
    const QFont chevronFont = cardpaint::sized(base, kChevronSize);
    const QString count = index.data(MemoFolderModel::CountRole).toString();
    // An empty count measures 0 but its gap is still reserved, so the chevron stays at the right
    // edge on that row too.
    const int tail = QFontMetrics(countFont).horizontalAdvance(count) + kSpacing +
                     QFontMetrics(chevronFont).horizontalAdvance(kChevron);
    const QString &icon =
        index.data(MemoFolderModel::AllMemosRole).toBool() ? kAllMemosIcon : kIcon;
    line.setLeft(
        line.left() +
        drawPart(painter, line, icon, cardpaint::sized(base, kIconSize), palette::kMenuText) +
        kSpacing);
    const QFont nameFont = cardpaint::sized(base, kNameSize, QFont::DemiBold);
    // With 200 pixels left after the icon, a count of 36 and a chevron of 6, the tail is 36 + 10 +
    // 6 = 52 and the name gets 200 - 52 - 10 = 138. On a very narrow row the difference goes below
    // zero, which qMax turns into 0.
    const int nameWidth = qMax(0, line.width() - tail - kSpacing);
    const QString name = QFontMetrics(nameFont).elidedText(
        servertext::name(index.data(MemoFolderModel::NameRole).toString()), Qt::ElideRight,
        nameWidth);
    drawPart(painter, line, name, nameFont, palette::kMenuText);
    // Steps by the reserved width, not the drawn one, so a short name leaves the count where a
    // long one would: at 138 + 10 = 148, then the chevron at 148 + 36 + 10 = 194, ending at 200.
    line.setLeft(line.left() + nameWidth + kSpacing);
    line.setLeft(line.left() + drawPart(painter, line, count, countFont, palette::kTextSecondary) +
                 kSpacing);
    drawPart(painter, line, kChevron, chevronFont, palette::kTextMuted);
    painter->restore();
}

QSize MemoFolderDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const bool notice = !index.data(MemoFolderModel::NoticeRole).toString().isEmpty();
    return QSize(option.rect.width(), notice ? kNoticeHeight : kRowHeight);
}

void MemoFolderDelegate::cardClicked(const QPoint &, const QStyleOptionViewItem &,
                                     const QModelIndex &index)
{
    // Sends the model's full name, not the shortened one drawn on the card; the row of every memo
    // goes out with id 0.
    emit folderClicked(index.data(MemoFolderModel::IdRole).toInt(),
                       index.data(MemoFolderModel::NameRole).toString());
}
