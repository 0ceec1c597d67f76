#pragma once

#include "mainwindow/RowPainter.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <memory>

// Paints the rows of a ConversationListModel: the avatar, the name over the last message's
// preview, the pin and the time over the unread badge. Texts are cut with "…" to the width they
// are drawn in; the placeholder avatar takes the colour of the row's place when it is painted.
class ConversationListDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    // Where one row's parts go and the texts it shows, in the view's coordinates.
    struct Geometry
    {
        QRect avatar;
        QRect name;
        QString nameText;
        QRect preview; // the mention mark, then the preview
        QString mark;
        QString previewText;
        QRect pin; // empty when the conversation is not pinned
        QRect time;
        QRect badge; // empty without unread messages
    };

    explicit ConversationListDelegate(QObject *parent = nullptr);
    ~ConversationListDelegate() override;

    void setAvatarPicture(rowpaint::AvatarPicture picture);
    Geometry geometry(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    struct Fonts;
    // The row's fonts and their metrics, made once for the view's font.
    const Fonts &fontsFor(const QFont &base) const;
    int timeHeight(const Fonts &fonts, const QString &time) const;
    void paintAvatar(QPainter *painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index, const QRect &tile) const;
    // The row's texts, pin and badge on a clear picture the size of the item.
    QPixmap textLayer(QPainter *painter, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const;
    void paintTexts(QPainter *painter, const Fonts &fonts, const Geometry &geometry) const;
    void paintMarks(QPainter *painter, const Fonts &fonts, const Geometry &geometry,
                    const QModelIndex &index) const;
    void loadIcons() const;
    const QPixmap &aiIcon() const;
    const QPixmap &pinIcon() const;

    rowpaint::AvatarPicture m_avatarPicture;
    mutable std::unique_ptr<Fonts> m_fonts;
    mutable QHash<QString, int> m_timeHeights;
    mutable bool m_iconsLoaded = false;
    mutable QPixmap m_aiIcon;
    mutable QPixmap m_pinIcon;
};
