/*
 * Paints the rows of the search results from the model's roles, each with a fixed height for its
 * kind. paint fills the background and then draws either a single plain text or, through
 * paintResult, an avatar with two text areas. Names and previews go through paintMarked, which
 * lays the text out itself so that matches can be coloured and emoji codes replaced by pictures.
 * The keyword comes from the model, not from the index. Emoji and local avatars are kept in
 * QPixmapCache, web avatars come from AvatarLoader, and the helpers rely on paint to restore the
 * painter.
 */
#include "mainwindow/SearchResultDelegate.h"

#include "chatview/EmojiTable.h"
#include "core/AvatarLoader.h"
#include "core/Palette.h"
#include "mainwindow/RowPainter.h"
#include "mainwindow/SearchResultModel.h"
#include "mainwindow/SearchRules.h"

#include <QPainter>
#include <QPixmapCache>
#include <QTextLayout>

#include <algorithm>

namespace {

using Model = SearchResultModel;

constexpr int kTitleBarHeight = 36;
constexpr int kResultHeight = 60;
constexpr int kRecordHeight = 68;
constexpr int kMoreHeight = 40;
constexpr int kEmptyHeight = 200;
constexpr int kSideMargin = 16;
// Larger than the side lists' avatars, which rowpaint draws at 40 px.
constexpr int kAvatarSize = 44;
constexpr int kColumnSpacing = 12;
// 16 + 44 + 12 = 72 px from the row's left edge.
constexpr int kTextLeft = kSideMargin + kAvatarSize + kColumnSpacing;
// A result's two lines share the 44 px beside the avatar; a record's preview takes two lines.
constexpr int kFirstLineTop = 8;
// Two such lines fill 8 to 52 in a 60 px row, exactly the avatar's span.
constexpr int kFirstLineHeight = 22;
// Directly below the first line, 8 + 22 = 30; with 36 px of height the preview ends at 66 of the
// record row's 68.
constexpr int kPreviewTop = 30;
constexpr int kPreviewHeight = 36;
constexpr int kTimeSpacing = 8;
constexpr int kEmojiSize = 16;
// Holds a picture's place in a laid-out line: a blank no line breaks at.
constexpr QChar kPictureBlank(0x00A0);

// A text style fixed at compile time. The colour is a palette constant that is resolved at
// painting; the font's family comes from the view's font.
struct Look
{
    int pixelSize;
    QFont::Weight weight;
    const char *colour;
};
constexpr Look kSectionTitleLook{12, QFont::Medium, palette::kSectionTitle};
constexpr Look kNameLook{14, QFont::Medium, palette::kMenuText};
constexpr Look kRecordNameLook{13, QFont::Medium, palette::kMenuText};
constexpr Look kSecondLineLook{12, QFont::Normal, palette::kSectionTitle};
constexpr Look kPreviewLook{12, QFont::Normal, palette::kCardHint};
constexpr Look kTimeLook{11, QFont::Normal, palette::kPlaceholderText};
constexpr Look kQuietLook{12, QFont::Normal, palette::kPlaceholderText};
constexpr Look kEmptyLook{14, QFont::Normal, palette::kPlaceholderText};
constexpr Look kInitialLook{18, QFont::DemiBold, palette::kOnAccent};

QFont fontOf(const QFont &base, const Look &look)
{
    return rowpaint::font(base, look.pixelSize, look.weight);
}

void paintPlain(QPainter *painter, const QRect &room, const QString &text, const QFont &base,
                const Look &look, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Font and pen stay changed afterwards; paint saves and restores around all of this.
    painter->setFont(fontOf(base, look));
    painter->setPen(palette::colour(look.colour));
    painter->drawText(room, align | Qt::TextSingleLine, text);
}

QPixmap emojiPicture(const QString &path)
{
    // The prefix keeps these entries apart from others in the cache, which the whole application
    // shares. The scaled picture is stored, so the smooth scaling isn't repeated at each painting.
    const QString key = QStringLiteral("search-emoji:%1").arg(path);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(path).scaled(kEmojiSize, kEmojiSize, Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

// The text in the look with the keyword's matches in the accent colour and bold, emoji codes as
// their pictures; laid out in at most `lines` lines (broken at words, a second one only when it
// fits whole), vertically centred in the room and cut where it ends.
void paintMarked(QPainter *painter, const QRect &room, const QString &text, const QString &keyword,
                 const QFont &base, const Look &look, int lines = 1)
{
    const QFont font = fontOf(base, look);
    QString shown;
    QList<QTextLayout::FormatRange> formats;
    QList<std::pair<int, QString>> pictures;
    for (const searchrules::MarkedPiece &piece : searchrules::markedPieces(text, keyword)) {
        QTextLayout::FormatRange range;
        // Positions count in `shown`, not in `text`, because a picture takes one character there
        // whatever the length of its code. With "hi", a picture and "ok", the picture stands at 2
        // and "ok" starts at 3.
        range.start = int(shown.size());
        if (!piece.picturePath.isEmpty()) {
            // A blank of the picture's width holds its place in the line; in the text's font, it
            // leaves the line's height to the text and the picture.
            pictures.append({range.start, piece.picturePath});
            shown += kPictureBlank;
            range.length = 1;
            range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // Letter spacing is added to the character's own width: a blank 4 px wide gets 12 more
            // and so takes the picture's 16.
            range.format.setFontLetterSpacing(kEmojiSize -
                                              QFontMetricsF(font).horizontalAdvance(kPictureBlank));
            formats.append(range);
            continue;
        }
        shown += piece.text;
        // Unmarked text needs no range; it keeps the layout's font and the painter's pen.
        if (piece.marked) {
            range.length = int(piece.text.size());
            range.format.setForeground(palette::colour(palette::kAccent));
            range.format.setFontWeight(QFont::DemiBold);
            formats.append(range);
        }
    }
    QTextLayout layout(shown, font);
    // Set before any line is made, since the bold matches and widened blanks change where lines
    // break.
    layout.setFormats(formats);
    QTextOption option;
    // A word too long for a line is broken inside rather than running out of the room.
    option.setWrapMode(lines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    const qreal xHeight = QFontMetrics(font).xHeight();
    // Lines can be created only between beginLayout and endLayout.
    layout.beginLayout();
    qreal height = 0;
    // Each line's picture top, from its baseline, where it holds pictures.
    QHash<int, qreal> pictureTops;
    // In a 36 px room a first line of 17 px allows a second (17 / 1 * 2 = 34), while one of 19 px
    // doesn't (38). `height` must hold the lines so far, pictures included, for this estimate.
    for (int i = 0; i < lines; ++i) {
        // A further line, as tall as the first, shows only whole.
        if (i > 0 && height / i * (i + 1) > room.height())
            break;
        // An invalid line means that the text is used up, so a short preview stays on one line.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(room.width());
        // The range excludes its end, so a picture right after a break counts only for the line it
        // starts.
        const bool holdsPicture =
            std::any_of(pictures.cbegin(), pictures.cend(), [&](const auto &p) {
                return p.first >= line.textStart() &&
                       p.first < line.textStart() + line.textLength();
            });
        if (!holdsPicture) {
            line.setPosition(QPointF(0, height));
            height += line.height();
            continue;
        }
        // The line as a bubble's text lays it out around its pictures.
        const InlineEmojiLine shape =
            inlineEmojiLine(line.ascent(), line.descent(), xHeight, kEmojiSize);
        // Moves the line down by what the shape's ascent has over the text's own: 14 against 11
        // gives 3 px. The baseline then lies shape.ascent below the line's start, leaving room
        // above for the picture.
        line.setPosition(QPointF(0, height + shape.ascent - line.ascent()));
        // Kept by line number, since the pictures are drawn only after the layout has ended and
        // the text is painted.
        pictureTops.insert(line.lineNumber(), shape.pictureTop);
        height += shape.ascent + shape.descent;
    }
    layout.endLayout();
    // A block of 16 px in a 22 px room starts 3 px down. One taller than the room starts at its
    // top, so that the cut falls at the bottom.
    const QPointF origin(room.left(), room.top() + qMax<qreal>(0, (room.height() - height) / 2));
    painter->save();
    // An unwrapped line may be wider than the room; the clip cuts it there, without dots.
    painter->setClipRect(room);
    painter->setPen(palette::colour(look.colour));
    layout.draw(painter, origin);
    // Pictures in text that no longer got a line are passed over. The others are placed at the x
    // of their blank.
    for (const auto &[at, path] : pictures) {
        const QTextLine line = layout.lineForTextPosition(at);
        if (!line.isValid() || !pictureTops.contains(line.lineNumber()))
            continue;
        // The stored picture top counts from the baseline, so the baseline is worked out again
        // from the line's final position.
        const qreal baseline = line.y() + line.ascent();
        const QPointF place =
            origin + QPointF(line.cursorToX(at), baseline + pictureTops.value(line.lineNumber()));
        painter->drawPixmap(place, emojiPicture(path));
    }
    painter->restore();
}

QPixmap localPicture(const QString &path)
{
    // The key is the path alone, so the file is read once for as long as its entry stays in the
    // cache. A file that fails to load is entered as a null picture, which makes paintAvatar fall
    // back to the initial.
    const QString key = QStringLiteral("search-avatar:%1").arg(path);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        QPixmap loaded;
        if (loaded.load(path))
            picture = AvatarLoader::shaped(loaded,
                                           AvatarLoader::windowStyle(kAvatarSize, kAvatarSize / 2));
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

// The avatar's picture, else the initial in its coloured circle.
void paintAvatar(QPainter *painter, const QRect &tile, const QModelIndex &index, const QFont &base)
{
    // A local file goes before a web address.
    const QString file = index.data(Model::PictureFileRole).toString();
    const QString url = index.data(Model::AvatarUrlRole).toString();
    QPixmap picture;
    if (!file.isEmpty())
        picture = localPicture(file);
    else if (!url.isEmpty())
        picture = AvatarLoader::instance()->picture(
            url, AvatarLoader::windowStyle(kAvatarSize, kAvatarSize / 2));
    // A null picture also stands for a web avatar that isn't there yet; SearchPane repaints the
    // list when a download finishes.
    if (!picture.isNull()) {
        // Drawing into the rectangle scales the picture to the 44 px tile, whatever its size in
        // pixels.
        painter->drawPixmap(tile, picture);
        return;
    }
    const bool team = index.data(Model::KindRole).toInt() == Model::Team;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette::colour(team ? palette::kTeamTile : palette::kAccent));
    painter->drawEllipse(tile);
    paintPlain(painter, tile, index.data(Model::InitialRole).toString(), base, kInitialLook,
               Qt::AlignCenter);
}

void paintResult(QPainter *painter, const QRect &rect, const QModelIndex &index,
                 const QString &keyword, const QFont &base)
{
    const bool record = index.data(Model::KindRole).toInt() == Model::Record;
    // Centred in height: 8 px from the top in a 60 px row, 12 px in a record's 68.
    const QRect tile(rect.left() + kSideMargin, rect.top() + (rect.height() - kAvatarSize) / 2,
                     kAvatarSize, kAvatarSize);
    paintAvatar(painter, tile, index, base);
    // A row 300 px wide leaves 300 - 72 - 16 = 212 px for text.
    const int textWidth = rect.width() - kTextLeft - kSideMargin;
    QRect first(rect.left() + kTextLeft, rect.top() + kFirstLineTop, textWidth, kFirstLineHeight);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(Model::SubtitleRole).toString();
    // The title is always matched against the keyword, the second line only if its row asks for
    // it.
    const QString marking = index.data(Model::SubtitleMarkedRole).toBool() ? keyword : QString();
    if (!record) {
        paintMarked(painter, first, title, keyword, base, kNameLook);
        const QRect second = first.translated(0, kFirstLineHeight);
        paintMarked(painter, second, subtitle, marking, base, kSecondLineLook);
        return;
    }
    const QString time = index.data(Model::TimeRole).toString();
    // Measured in the font the time is drawn with, so the title can end just before it.
    const int timeWidth = QFontMetrics(fontOf(base, kTimeLook)).horizontalAdvance(time);
    paintPlain(painter, first, time, base, kTimeLook, Qt::AlignRight | Qt::AlignVCenter);
    // Only after the time is painted, which needs the full width. With 212 px and a time 62 px
    // wide, the title keeps 212 - 62 - 8 = 142.
    first.setRight(first.right() - timeWidth - kTimeSpacing);
    paintMarked(painter, first, title, keyword, base, kRecordNameLook);
    // Uses textWidth again, as `first` has been shortened and nothing stands beside the preview.
    const QRect preview(first.left(), rect.top() + kPreviewTop, textWidth, kPreviewHeight);
    paintMarked(painter, preview, subtitle, marking, base, kPreviewLook, 2);
}

} // namespace

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // Indexed by the kind's number, so the entries must stand in the order of Model::Kind, and a
    // new kind needs its height here: an index past the end would read outside the array.
    static constexpr int kHeights[] = {kTitleBarHeight, kResultHeight, kResultHeight,
                                       kRecordHeight,   kMoreHeight,   kEmptyHeight};
    return QSize(option.rect.width(), kHeights[index.data(Model::KindRole).toInt()]);
}

void SearchResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // With another model type in between the cast gives null. Rows still paint, as their data
    // comes through the index, but with an empty keyword.
    const auto *model = qobject_cast<const Model *>(index.model());
    const QString keyword = model ? model->keyword() : QString();
    const QRect rect = option.rect;
    const QFont &base = option.font;
    // Covers the fonts, pens, brushes and render hint that the helpers leave set, so nothing
    // carries over to the next row.
    painter->save();
    painter->fillRect(rect,
                      palette::colour(index.data(Model::OnPaneRole).toBool() ? palette::kPane
                                                                             : palette::kContent));
    // For the kinds with a single text; results get the full rectangle, because paintResult
    // applies the side margin itself.
    const QRect inner = rect.adjusted(kSideMargin, 0, -kSideMargin, 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    switch (Model::Kind(index.data(Model::KindRole).toInt())) {
    case Model::SectionTitle:
        paintPlain(painter, inner, text, base, kSectionTitleLook);
        break;
    case Model::More:
        paintPlain(painter, inner, text, base, kQuietLook);
        break;
    case Model::Empty:
        paintPlain(painter, inner, text, base, kEmptyLook, Qt::AlignCenter);
        break;
    case Model::Contact:
    case Model::Team:
    case Model::Record:
        // Laid over the background before the contents, so that it doesn't tint the text and
        // avatar. Titles and notices don't react to the pointer.
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(rect, palette::colour(palette::kOverlayHover));
        paintResult(painter, rect, index, keyword, base);
        // bottom() is the last pixel row inside the rectangle, so the separating line stays within
        // this item.
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1),
                          palette::colour(palette::kOverlayFaint));
        break;
    }
    painter->restore();
}
