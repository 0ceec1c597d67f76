/*
 * Lays out and paints a row from its item rectangle, the Look and the model's roles, keeping no
 * state per row. paint() takes its positions from badgeRect(), nameRect() and detailRect(), so
 * callers of these get the places that are really painted. Text heights are measured with the
 * default font at the Look's sizes, the same fonts that paint() draws with, and sizeHint() adds up
 * the same parts.
 */
#include "mainwindow/BadgeRowDelegate.h"

#include "core/Palette.h"
#include "mainwindow/BadgeRowModel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>

BadgeRowDelegate::BadgeRowDelegate(Look look, QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_look(std::move(look))
{}

// Asks for no repaint; rows painted from now on use the new source. An empty function is allowed
// and leaves each badge with its letter.
void BadgeRowDelegate::setAvatarPicture(rowpaint::AvatarPicture picture)
{
    m_avatarPicture = std::move(picture);
}

int BadgeRowDelegate::lineHeight(int fontSize, const QFont &base) const
{
    return QFontMetrics(rowpaint::font(base, fontSize)).height();
}

// Centres the badge vertically at the left edge. With the default Look, no margins and a 40 pixel
// row, its top is (40 - 28) / 2 = 6.
QRect BadgeRowDelegate::badgeRect(const QRect &itemRect) const
{
    const QRect inner = itemRect.marginsRemoved(m_look.itemMargins).marginsRemoved(m_look.rowPadding);
    return {inner.left(), inner.top() + (inner.height() - m_look.badgeSize) / 2, m_look.badgeSize,
            m_look.badgeSize};
}

QRect BadgeRowDelegate::nameRect(const QRect &itemRect, bool withDetail) const
{
    const QRect inner = itemRect.marginsRemoved(m_look.itemMargins).marginsRemoved(m_look.rowPadding);
    // QRect::right() is the last pixel inside, hence the + 1 in the widths below. In a 200 pixel
    // row without margins, left is 28 + 10 = 38 and the width is 199 + 1 - 38 = 162.
    const int left = inner.left() + m_look.badgeSize + m_look.spacing;
    if (!withDetail)
        return {left, inner.top(), inner.right() + 1 - left, inner.height()};
    const QFont base;
    const int name = lineHeight(m_look.nameFontSize, base);
    // Both lines are centred as one block: heights of 16 and 14 with a gap of 2 make 32, so in 40
    // pixels the name starts at 4.
    const int block = name + m_look.lineGap + lineHeight(m_look.detailFontSize, base);
    return {left, inner.top() + (inner.height() - block) / 2, inner.right() + 1 - left, name};
}

QRect BadgeRowDelegate::detailRect(const QRect &itemRect) const
{
    // Hangs below the two-line form of the name, so it only fits rows that have a second line.
    const QRect name = nameRect(itemRect, true);
    return {name.left(), name.bottom() + 1 + m_look.lineGap, name.width(),
            lineHeight(m_look.detailFontSize, QFont())};
}

void BadgeRowDelegate::paintBadge(QPainter *painter, const QRect &badge, const QModelIndex &index,
                                  const QFont &base) const
{
    const QString url = index.data(BadgeRowModel::PictureUrlRole).toString();
    // A null picture, whether from a missing URL, a missing source or a source that has none to
    // give, falls through to the letter.
    const QPixmap picture =
        !url.isEmpty() && m_avatarPicture ? m_avatarPicture(url, m_look.badgeSize) : QPixmap();
    if (!picture.isNull()) {
        painter->drawPixmap(badge, picture);
        return;
    }
    const bool everyone = index.data(BadgeRowModel::EveryoneRole).toInt() == 1;
    painter->setPen(Qt::NoPen);
    painter->setBrush(everyone ? m_look.everyoneFill : m_look.badgeFill);
    painter->drawRoundedRect(QRectF(badge), m_look.badgeRadius, m_look.badgeRadius);
    painter->setPen(palette::colour(palette::kOnAccent));
    painter->setFont(everyone ? rowpaint::font(base, m_look.everyoneFontSize, m_look.everyoneWeight)
                              : rowpaint::font(base, m_look.badgeFontSize, m_look.badgeWeight));
    painter->drawText(badge, Qt::AlignCenter | Qt::TextSingleLine,
                      index.data(BadgeRowModel::BadgeTextRole).toString());
}

void BadgeRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // The view uses one painter for many rows, so the pen, brush, font and hint set here must not
    // leak into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.marginsRemoved(m_look.itemMargins);
    if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_look.hoverFill);
        painter->drawRoundedRect(QRectF(row), m_look.hoverRadius, m_look.hoverRadius);
    }
    paintBadge(painter, badgeRect(option.rect), index, QFont());

    const QString detail = index.data(BadgeRowModel::DetailRole).toString();
    // Without a second line the name gets the full inner height and is centred by its alignment
    // flag.
    const QRect name = nameRect(option.rect, !detail.isEmpty());
    const QFont nameFont = rowpaint::font(QFont(), m_look.nameFontSize);
    // The font set here must be the one that measures the elision below, or a long name could be
    // cut at the wrong width.
    painter->setFont(nameFont);
    painter->setPen(m_look.nameColour);
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(nameFont).elidedText(
                          index.data(BadgeRowModel::NameRole).toString(), Qt::ElideRight,
                          name.width()));
    if (!detail.isEmpty()) {
        const QRect line = detailRect(option.rect);
        painter->setFont(rowpaint::font(QFont(), m_look.detailFontSize));
        painter->setPen(m_look.detailColour);
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, detail);
    }
    painter->restore();
}

// A positive rowHeight fixes the height; otherwise it follows the content. The width of 0 asks for
// none in particular.
QSize BadgeRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option)
    if (m_look.rowHeight > 0)
        return {0, m_look.rowHeight};
    int content = lineHeight(m_look.nameFontSize, QFont());
    if (!index.data(BadgeRowModel::DetailRole).toString().isEmpty())
        content += m_look.lineGap + lineHeight(m_look.detailFontSize, QFont());
    // The taller of texts and badge counts: texts of 32 beat a badge of 28, while a lone name of
    // 16 gives way to it.
    const int height = std::max(content, m_look.badgeSize) + m_look.itemMargins.top() +
                       m_look.itemMargins.bottom() + m_look.rowPadding.top() +
                       m_look.rowPadding.bottom();
    return {0, height};
}
