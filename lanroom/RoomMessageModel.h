#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QVector>

// One row of the LAN-room list as the delegate paints it.
struct RoomRow
{
    enum class Type { Separator, Message, Hint };
    enum class Content { Text, RichText, Picture, PictureGone, Card };

    Type type = Type::Message;
    QString text; // separator, hint, bubble text (rich text for RichText)
    bool hintNeedsLogin = false;

    // Message rows
    bool mine = false;
    bool anon = false;
    QString name; // empty: no name line
    QString letter;
    QString avatarUrl; // empty for anonymous rows
    Content content = Content::Text;
    QSize bubbleSize; // plain text bubbles and pictures, padding included for text
    QImage picture;   // already scaled to bubbleSize
    QString pictureSource;

    // Group cards
    QString teamId;
    QString cardName;
    QString cardFrom;
    bool joined = false;
};

Q_DECLARE_METATYPE(RoomRow)

// The rows of the LAN-room list: separators, messages and the empty hint, replaced whole on every
// change of the room's messages.
class RoomMessageModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the whole RoomRow
        TypeRole,                   // RoomRow::Type as int
        ContentRole,                // RoomRow::Content as int
        NameRole,
        LetterRole,
        TeamIdRole,
        JoinedRole,
        BubbleSizeRole,
        AvatarUrlRole,
    };

    explicit RoomMessageModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setRows(QVector<RoomRow> rows);
    const RoomRow &rowAt(int row) const { return m_rows.at(row); }
    // Rows showing that avatar URL are repainted.
    void avatarArrived(const QString &url);
    // Rows showing that picture source take the picture.
    void pictureArrived(const QString &source, const QImage &picture, const QSize &box);

private:
    QVector<RoomRow> m_rows;
};
