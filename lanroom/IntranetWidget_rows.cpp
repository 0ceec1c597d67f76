// The rows of the LAN-room list: what each message shows, its pictures and the join buttons of
// group cards.
#include "lanroom/IntranetWidget.h"

#include "chatview/EmojiTable.h"
#include "chatview/TranscriptLimits.h"
#include "core/AvatarLoader.h"
#include "core/Clock.h"
#include "core/LimitedDownloader.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/TextFit.h"
#include "lanroom/IntranetCodec.h"
#include "lanroom/IntranetService.h"
#include "lanroom/RoomKind.h"
#include "lanroom/RoomMessageDelegate.h"
#include "lanroom/RoomRules.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListView>
#include <QPushButton>
#include <QRegion>
#include <QTextOption>
#include <QTimer>

namespace {

// Sits over a card row as the view's index widget; only its button takes clicks, the rest of
// the row lets them through to the list.
class JoinHolder : public QWidget
{
public:
    // place maps the holder's width to the button's rectangle, so the position is worked out anew
    // at each resize instead of being fixed here.
    JoinHolder(std::function<QRect(int width)> place, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_place(std::move(place))
    {
        button = new QPushButton(this);
        button->setObjectName(QStringLiteral("netJoinButton"));
    }

    QPushButton *button;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const QRect rect = m_place(width());
        button->setGeometry(rect);
        // A widget's mask limits mouse events as well as painting. It has to move with the button:
        // an outdated mask would cut the button off and take clicks beside it.
        setMask(QRegion(rect));
    }

private:
    std::function<QRect(int)> m_place;
};

// Anything else, other schemes included, counts as a local path for fillPicture.
bool isRemote(const QString &source)
{
    return source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QFont bubbleFont(const QFont &base)
{
    QFont font(base);
    font.setPixelSize(14);
    return font;
}

} // namespace

// Replaces all rows at once from m_messages, or shows a single hint row when there are none. The
// join buttons come after setRows because they are attached to the indexes of the new rows.
void IntranetWidget::rebuildMessageList()
{
    QVector<RoomRow> rows;
    if (m_messages.isEmpty()) {
        RoomRow hint;
        hint.type = RoomRow::Type::Hint;
        hint.hintNeedsLogin = !hasAccount();
        hint.text = roomrules::emptyHint(hasAccount());
        rows.append(hint);
    } else {
        bool separatorAdded = false;
        qint64 previousMs = 0;
        // buildMessageRow may append a separator to rows itself. It returns before its own result
        // is appended, so the separator lands above the message.
        for (const IntranetMessage &message : std::as_const(m_messages))
            rows.append(buildMessageRow(message, separatorAdded, previousMs, rows));
    }
    m_model->setRows(std::move(rows));
    placeJoinButtons();
    // The scroll waits for the next turn of the event loop, when the view has the new rows; with
    // this as context it is dropped if the widget goes first.
    if (!m_messages.isEmpty())
        QTimer::singleShot(0, this, [this] { scrollToBottom(); });
}

// Makes the row of one message and, after a long enough pause, puts a separator into rows ahead of
// it. Call it in display order with the same previousMs throughout, starting at 0, as each message
// is compared with the one before. The kind then picks one of three ways out: card, picture or
// text.
RoomRow IntranetWidget::buildMessageRow(const IntranetMessage &message, bool &separatorAdded,
                                        qint64 &previousMs, QVector<RoomRow> &rows)
{
    // Seconds become milliseconds, the unit of previousMs: 1700000000 gives 1700000000000. Casting
    // after the multiplication lets a fraction of a second survive.
    const qint64 t = qint64(message.ts * 1000);
    if (roomrules::needsSeparator(previousMs, t)) {
        RoomRow separator;
        separator.type = RoomRow::Type::Separator;
        separator.text = roomrules::separatorText(t, clock::now());
        rows.append(separator);
        separatorAdded = true;
    }
    // Updated for every message, not just after a separator, so the rule sees the gap between
    // neighbours and not the time since the last separator.
    previousMs = t;

    RoomRow row;
    row.mine = message.mine;
    row.anon = message.anon;
    const QString name = roomrules::rowName(servertext::name(message.nick), message.mine);
    // Only the row's name line is dropped here; the local name is still needed for the avatar
    // letter below.
    row.name = roomrules::showsNameLine(name, message.mine) ? name : QString();
    // An anonymous row gets a fixed letter and no avatar URL, so no avatar download starts for it.
    if (message.anon) {
        row.letter = QStringLiteral("匿");
    } else {
        row.letter = roomrules::avatarLetter(name);
        row.avatarUrl = message.avatar;
        // The first sight of a URL starts its download; later rebuilds take the cached picture.
        if (!row.avatarUrl.isEmpty())
            m_avatars->picture(row.avatarUrl, AvatarLoader::Style{RoomMessageDelegate::kAvatarSize,
                                                                  RoomMessageDelegate::kAvatarSize / 2,
                                                                  true, false, false});
    }

    if (roomkind::is(message.kind, RoomKind::GroupCard)) {
        // Only the card's own fields are copied over. Assigning the whole row would wipe the name,
        // letter and avatar set above.
        const RoomRow card = buildGroupCard(message);
        row.content = RoomRow::Content::Card;
        row.teamId = card.teamId;
        row.cardName = card.cardName;
        row.cardFrom = card.cardFrom;
        row.joined = card.joined;
        return row;
    }
    if (roomkind::is(message.kind, RoomKind::Image)) {
        fillPicture(row, message.imageSource);
        return row;
    }
    QString content = transcriptlimits::cappedText(message.text);
    // An empty message becomes one space, so a text row never has empty text.
    if (content.isEmpty())
        content = QStringLiteral(" ");
    // Emoji rows carry HTML and leave without a bubbleSize; the measuring below is for plain text
    // only.
    if (containsEmojiCode(content)) {
        row.content = RoomRow::Content::RichText;
        row.text = emojiTextToHtml(content, 20);
        return row;
    }
    row.content = RoomRow::Content::Text;
    row.text = content;
    const QFont font = bubbleFont(m_list->font());
    const QFontMetrics metrics(font);
    // Each paragraph's one-line width as the bubble's painter lays it out (wrapping anywhere),
    // the reach of its last glyph included; no limit, as the lines are counted from it.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    QList<int> advances;
    // The split keeps empty paragraphs: "a\n\nb" gives three widths, so a blank line counts
    // towards the bubble's height too.
    for (const QString &paragraph : content.split(QLatin1Char('\n')))
        advances.append(textfit::width(paragraph, font, option, QWIDGETSIZE_MAX));
    row.bubbleSize = roomrules::textBubbleSize(advances, metrics.height(), metrics.leading(),
                                               message.mine);
    return row;
}

// Reads the card from the message text. Text that does not parse becomes the team name, and the
// card then has no team id and counts as not joined.
RoomRow IntranetWidget::buildGroupCard(const IntranetMessage &message)
{
    IntranetTeamCard card;
    if (!parseTeamCard(message.text, card)) {
        // A failed parse may have filled some fields already, so the card starts again from blank.
        card = IntranetTeamCard();
        card.teamName = message.text;
    }
    RoomRow row;
    row.content = RoomRow::Content::Card;
    row.mine = message.mine;
    row.teamId = card.teamId;
    row.joined = !card.teamId.isEmpty() && IntranetService::isTeamJoined(card.teamId);
    // The card's icon names a file on the sender's machine: never read here.
    const QString teamName = servertext::name(card.teamName);
    row.cardName = teamName.isEmpty() ? QStringLiteral("群聊") : teamName;
    const QString creator = servertext::name(card.creatorNick);
    row.cardFrom = QStringLiteral("来自 %1 · 云信群聊")
                       .arg(creator.isEmpty() ? QStringLiteral("Corva") : creator);
    return row;
}

// The row starts as PictureGone and becomes Picture only once an image is in hand. An empty
// source, an unreadable file and a download still on its way therefore all look the same.
void IntranetWidget::fillPicture(RoomRow &row, const QString &source)
{
    row.content = RoomRow::Content::PictureGone;
    row.pictureSource = source;
    QImage picture;
    if (isRemote(source)) {
        // value() gives a null image for a URL not in the map, which is what starts the download.
        picture = m_remotePictures.value(source);
        if (picture.isNull())
            fetchRemotePicture(source);
    } else if (!source.isEmpty()) {
        picture = readLocalPicture(source);
    }
    if (picture.isNull())
        return;
    row.content = RoomRow::Content::Picture;
    row.bubbleSize = roomrules::pictureBox(picture.size());
    row.picture = picture.scaled(row.bubbleSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage IntranetWidget::readLocalPicture(const QString &path) const
{
    // Canonical paths have links and ".." resolved, so the prefix test compares real locations. A
    // missing path comes back empty: an empty folder must be refused, or the prefix would be just
    // "/", which fits every absolute Unix path. The added slash keeps "/x/room2/a.png" from
    // passing for the folder "/x/room".
    const QString folder = QFileInfo(m_room->cacheDir()).canonicalFilePath();
    const QFileInfo info(QFileInfo(path).canonicalFilePath());
    // Only regular files inside the room's own folder: a FIFO would block the window, and a
    // peer's path may name any file of ours.
    if (folder.isEmpty() || !info.filePath().startsWith(folder + QLatin1Char('/')) ||
        !info.isFile() ||
        info.size() > LimitedDownloader::defaultLimits(LimitedDownloader::Kind::Picture).maxBytes)
        return QImage();
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return LimitedDownloader::readPicture(&file);
}

void IntranetWidget::fetchRemotePicture(const QString &url)
{
    if (m_remoteRequested.contains(url))
        return;
    // Marked before the request goes out, so a rebuild in the meantime, or a second row with the
    // same URL, does not ask again. A failed download leaves the mark in place.
    m_remoteRequested.insert(url);
    LimitedDownloader::instance()->get(
        url, LimitedDownloader::Kind::Picture, this,
        [this, url](const LimitedDownloader::Result &result) {
            if (!result.ok() || result.image.isNull())
                return;
            const QSize box = roomrules::pictureBox(result.image.size());
            const QImage scaled =
                result.image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Both steps are needed: the map serves later rebuilds, the model call the rows
            // already in the list.
            m_remotePictures.insert(url, scaled);
            m_model->pictureArrived(url, scaled, box);
        });
}

void IntranetWidget::placeJoinButtons()
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const RoomRow &row = m_model->rowAt(i);
        if (row.content != RoomRow::Content::Card || row.type != RoomRow::Type::Message)
            continue;
        // The row is captured by value, as a reference into the model would not outlive the next
        // setRows. Asking the delegate keeps the button in step with the layout of the card.
        auto *holder = new JoinHolder([this, row](int width) {
            return m_delegate->layoutOf(row, width, m_list->font()).join;
        });
        QPushButton *button = holder->button;
        if (row.joined) {
            button->setText(QStringLiteral("已加入"));
            button->setEnabled(false);
            button->setCursor(Qt::ArrowCursor);
            button->setStyleSheet(palette::sheet(
                "QPushButton { background: $switchOff; border: none; border-radius: 15px; "
                "color: $discoverMuted; font-size: 13px; }"));
        } else {
            button->setText(QStringLiteral("加入"));
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(palette::sheet(
                "QPushButton { background: $accent; border: none; border-radius: 15px; "
                "color: white; font-size: 13px; }QPushButton:hover { background: $accentLight; }"));
        }
        const QString teamId = row.teamId;
        // Connected for joined cards too; their disabled button sends no clicks.
        connect(button, &QPushButton::clicked, this,
                [this, teamId] { m_room->requestJoinTeam(teamId); });
        // The view takes ownership of the holder and fits it to the item's rectangle; the resize
        // event from that places the button.
        m_list->setIndexWidget(m_model->index(i), holder);
    }
}

// Null for rows without a button and for rows out of range, since the cast passes a null widget
// on. JoinHolder has no Q_OBJECT, so qobject_cast could not be used.
QPushButton *IntranetWidget::joinButton(int row) const
{
    auto *holder = dynamic_cast<JoinHolder *>(m_list->indexWidget(m_model->index(row)));
    return holder ? holder->button : nullptr;
}
