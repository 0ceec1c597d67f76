/*
 * Draws the contact rows from the model's roles, with all geometry measured from rowpaint::rowRect
 * of the item. paint lays down the row background first and then branches on the row's kind,
 * passing friend rows on to paintFriend. Row sizes come from the model too, so a change in row
 * height is made there and the boxes here follow it. The avatar picture handed in by the owner is
 * the only state kept between paints.
 */
#include "mainwindow/ContactListDelegate.h"

#include "core/Palette.h"
#include "mainwindow/ContactListModel.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>

namespace {

using contactrules::ListRow;

// A friend row's inner box: 10 px in from the row's sides, 8 px from its top and bottom.
constexpr int kFriendInnerX = 10;
constexpr int kFriendInnerY = 8;
constexpr int kNameSpacing = 12;
constexpr int kHeaderLeft = 15;
constexpr int kHeaderRight = 10;
constexpr int kHeaderHeight = 30;
constexpr int kHeaderFontSize = 12;
constexpr int kNameFontSize = 14;

} // namespace

// Only stores the picture; it asks for no repaint, so the caller has to update the view for rows
// already on screen.
void ContactListDelegate::setAvatarPicture(rowpaint::AvatarPicture picture)
{
    m_avatarPicture = std::move(picture);
}

QRect ContactListDelegate::avatarRect(const QRect &itemRect)
{
    // The right side is not inset because only the left edge, the top and the height are used
    // below.
    const QRect inner =
        rowpaint::rowRect(itemRect).adjusted(kFriendInnerX, kFriendInnerY, 0, -kFriendInnerY);
    // Centres the tile vertically by splitting the spare height: an inner box 8 px higher than the
    // tile would put it 4 px down.
    return QRect(inner.x(), inner.y() + (inner.height() - rowpaint::kAvatarSize) / 2,
                 rowpaint::kAvatarSize, rowpaint::kAvatarSize);
}

QRect ContactListDelegate::nameRect(const QRect &itemRect)
{
    // Unlike the avatar's box this one is inset on the right as well, since its width decides
    // where a long name is cut.
    const QRect inner = rowpaint::rowRect(itemRect).adjusted(kFriendInnerX, kFriendInnerY,
                                                             -kFriendInnerX, -kFriendInnerY);
    // Moves only the left edge, past the tile and a 12 px gap, so the name starts kAvatarSize + 22
    // px from the row's left side.
    return inner.adjusted(rowpaint::kAvatarSize + kNameSpacing, 0, 0, 0);
}

QSize ContactListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return index.data(Qt::SizeHintRole).toSize();
}

void ContactListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    rowpaint::paintRowBackground(painter, option);
    const QString text = index.data(Qt::DisplayRole).toString();
    // An index without a kind reads as 0, which is ListRow::Header.
    switch (ListRow::Kind(index.data(ContactListModel::KindRole).toInt())) {
    case ListRow::Header: {
        // The view paints its rows with one painter, so the pen and font set here must be restored
        // before the next row.
        painter->save();
        painter->setPen(palette::colour(palette::kGroupHeader));
        painter->setFont(rowpaint::font(option.font, kHeaderFontSize, QFont::DemiBold));
        // The header keeps its 30 px line below the row's top margin.
        const QRect row = rowpaint::rowRect(option.rect);
        const QRect label(row.x() + kHeaderLeft, row.y(), row.width() - kHeaderLeft - kHeaderRight,
                          kHeaderHeight);
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
        break;
    }
    case ListRow::Friend:
        paintFriend(painter, option, index);
        break;
    case ListRow::Notice:
        rowpaint::paintNotice(painter, option.rect, text, palette::colour(palette::kNoticeText),
                              option.font);
        break;
    }
}

void ContactListDelegate::paintFriend(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QRect tile = avatarRect(option.rect);
    const QString url = index.data(ContactListModel::AvatarUrlRole).toString();
    const QString initial = index.data(ContactListModel::InitialRole).toString();
    // The online state shows only as the colour of the letter tile; a row with a picture URL does
    // not read it. The initial goes to both calls.
    if (url.isEmpty()) {
        const bool online = index.data(ContactListModel::OnlineRole).toBool();
        rowpaint::paintLetterTile(painter, tile,
                                  palette::colour(online ? palette::kOnline : palette::kOffline),
                                  initial, option.font);
    } else {
        rowpaint::paintAvatar(painter, tile, m_avatarPicture, url, initial, option.font);
    }
    painter->save();
    painter->setPen(palette::colour(palette::kText));
    const QFont font = rowpaint::font(option.font, kNameFontSize, QFont::Medium);
    painter->setFont(font);
    // The name is measured with the same font the painter draws with; another font would cut it
    // too early or let it run past the box.
    const QRect name = nameRect(option.rect);
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                    Qt::ElideRight, name.width()));
    painter->restore();
}
