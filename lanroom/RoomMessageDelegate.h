#pragma once

#include "lanroom/RoomMessageModel.h"

#include <QCache>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

class QTextDocument;

// Lays out and paints the LAN-room list's rows: separators, the empty hint, and message rows
// with a circular avatar, a name line and a text, picture or group-card bubble. Rectangles are
// relative to the row's top-left corner.
class RoomMessageDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kSideMargin = 16;
    static constexpr int kRowSpacing = 6;
    static constexpr int kAvatarSize = 34;
    static constexpr int kBubbleMaxWidth = 360;
    static constexpr int kCardWidth = 260;
    static constexpr int kJoinHeight = 30;

    struct Layout
    {
        int height = 0;
        QRect avatar;
        QRect name;
        QRect bubble;
        QRect join; // the card's join button
    };

    explicit RoomMessageDelegate(QObject *parent = nullptr);
    ~RoomMessageDelegate() override;

    // The painted avatar of a URL; null while there is none.
    void setAvatarSource(std::function<QPixmap(const QString &url)> source);

    Layout layoutOf(const RoomRow &row, int width, const QFont &font) const;
    // The size of a rich text bubble, padding included.
    QSize richTextSize(const QString &html, const QFont &font) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintMessage(QPainter *painter, const RoomRow &row, const QRect &rect,
                      const QFont &font) const;
    void paintBubble(QPainter *painter, const RoomRow &row, const QRect &bubble,
                     const QFont &font) const;
    void paintCard(QPainter *painter, const RoomRow &row, const QRect &card,
                   const QFont &font) const;
    int cardHeight(const RoomRow &row, const QFont &font) const;
    QTextDocument *document(const QString &html, const QFont &font) const;

    std::function<QPixmap(const QString &)> m_avatarSource;
    mutable QCache<QString, QTextDocument> m_documents;
};
