#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Paints the AI partner page's rows: a partner's card (tile, name, tag pills or sign, chevron) or
// a centred notice ("加载中...", a failure, an empty list). The rows' data is in the roles below.
class AiPartnerCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Role {
        AccidRole = Qt::UserRole,
        NameRole, // the display name as the list gave it
        SignRole, // the sign as the list gave it
        IconRole, // the icon URL; empty: the AI picture
        LetterRole,
        ColourRole,
        PillsRole, // QStringList
        MoreRole,
        CardSignRole, // the sign the card shows without tags
        NoticeRole,   // true for a notice row
    };

    explicit AiPartnerCardDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintTile(QPainter *painter, const QRect &tile, const QModelIndex &index) const;
    void paintSecondLine(QPainter *painter, const QRect &line, const QFont &base,
                         const QModelIndex &index) const;

    // The AI picture of partners without an icon, rounded; null when it did not load.
    QPixmap m_aiPicture;
};
