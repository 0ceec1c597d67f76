/*
 * Measures and lays out the rows of the transcript. sizeHint asks heightOf, which uses the height
 * stored on the row or has geometryOf work it out; geometryOf gets the bubble's size from the
 * painter of the message's kind and places avatar, name, bubble and mark around it. Laid-out text
 * lives in m_documents under the row's key, while heights live on the row itself. The const
 * methods fill both stores, and forget clears only the document, not the height.
 */
#include "chatview/TranscriptDelegate.h"

#include "chatview/BubblePainters.h"
#include "chatview/BubbleRules.h"
#include "chatview/CardRules.h"
#include "chatview/EmojiTable.h"
#include "chatview/GlyphPictures.h"
#include "chatview/ImageBubble.h"
#include "chatview/MediaRules.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptRules.h"
#include "chatview/TranscriptStyle.h"
#include "core/TextFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QUrl>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <algorithm>

using namespace transcriptstyle;

namespace {

using Kind = BubbleSpec::Kind;

constexpr int kDocumentCacheSize = 200; // text rows kept laid out, about two screens and more
// A line of the row's smaller fonts, near enough for a guess at a row not yet measured.
constexpr int kEstimatedLineHeight = 16;

int lineHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

// Inline emoji pictures at their drawn size, decoded once for every document: a document would
// decode each file again and scale it at every paint.
void addEmojiPictures(QTextDocument *document, const QString &text)
{
    // Shared by all documents for the life of the program. The ratio is read when a path is first
    // met, and later rows use that picture.
    static QHash<QString, QImage> pictures;
    const QStringList paths = emojiPathsIn(text);
    for (const QString &path : paths) {
        auto it = pictures.find(path);
        if (it == pictures.end()) {
            const qreal ratio = imagebubble::screenRatio();
            QImage image(path);
            if (!image.isNull()) {
                // At ratio 2 the picture has twice the pixels per side, and setting the ratio on
                // it keeps the drawn size at kInlineEmojiSize.
                const int side = qRound(bubble::kInlineEmojiSize * ratio);
                image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                image.setDevicePixelRatio(ratio);
            }
            // A file that cannot be decoded is stored as a null image too, so it is not read again
            // for each row.
            it = pictures.insert(path, image);
        }
        if (!it->isNull()) {
            // A document looks a picture up by its URL among its resources before it loads a file,
            // so this URL has to match the one in the HTML.
            document->addResource(QTextDocument::ImageResource,
                                  QUrl(QStringLiteral("file:///") + QString(path).replace(
                                                                        QLatin1Char('\\'),
                                                                        QLatin1Char('/'))),
                                  *it);
        }
    }
}

} // namespace

TranscriptDelegate::TranscriptDelegate(QObject *parent)
    : QAbstractItemDelegate(parent)
    , m_documents(kDocumentCacheSize)
{}

TranscriptDelegate::~TranscriptDelegate() = default;

QTextDocument *TranscriptDelegate::documentOf(const TranscriptRow &row) const
{
    // The key alone decides a hit, so a row whose text has changed must go through forget first,
    // or its old layout is returned.
    if (QTextDocument *kept = m_documents.object(row.key))
        return kept;
    auto *document = new QTextDocument;
    // The default margin would add to the size of the text on every side.
    document->setDocumentMargin(0);
    document->setDefaultFont(messageFont());
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    document->setDefaultTextOption(option);
    const bool codes = containsEmojiCode(row.shownText);
    const bool glyphs = GlyphPictures::contains(row.shownText);
    const bool plain = !codes && !glyphs;
    if (codes) {
        // The pictures are registered before the HTML is set, so they are there when the layout
        // first asks for them.
        addEmojiPictures(document, row.shownText);
        document->setHtml(emojiTextToHtml(row.shownText, bubble::kInlineEmojiSize));
        if (glyphs)
            GlyphPictures::replaceIn(document);
    } else if (glyphs) {
        GlyphPictures::setPlainText(document, row.shownText);
    } else {
        document->setPlainText(row.shownText);
    }
    // The shaped glyphs stay with the layout, so a paint does not shape the text again.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    // Plain text is measured by the layout that draws it, so it breaks where it does at the
    // limit and a short text stays on one line.
    if (plain) {
        document->setTextWidth(bubble::textWidth(
            textfit::width(row.shownText, messageFont(), option, bubble::kTextWidthLimit)));
    } else {
        // The string does not tell how wide the pictures are, so here the document itself is
        // measured.
        document->setTextWidth(
            bubble::textWidth(textfit::fitDocument(*document, bubble::kTextWidthLimit)));
    }
    // The cache owns the document, and each one costs 1, so the limit counts documents. A later
    // insert can delete the least recently used one; callers should use the pointer at once and
    // not keep it.
    m_documents.insert(row.key, document);
    return document;
}

void TranscriptDelegate::forget(quint64 key) const
{
    m_documents.remove(key);
}

void TranscriptDelegate::forgetAll() const
{
    m_documents.clear();
}

int TranscriptDelegate::knownHeightOf(const TranscriptRow &row, int width) const
{
    // Only a tip wraps to the view's width; bubble text has its own fixed limit. A tip measured at
    // 400 and asked for at 500 gives -1, which means it must be measured again, while a message
    // keeps its height.
    const bool dependsOnWidth = row.type == TranscriptRow::Type::Tip;
    return row.height >= 0 && (!dependsOnWidth || row.heightWidth == width) ? row.height : -1;
}

// Works from constants and the row's fields without laying out any text. Nothing is stored, so
// knownHeightOf still reports the row as unmeasured.
int TranscriptDelegate::estimatedHeightOf(const TranscriptRow &row)
{
    switch (row.type) {
    case TranscriptRow::Type::Separator:
        return kSeparatorPadTop + kEstimatedLineHeight + 4 + kSeparatorPadBottom;
    case TranscriptRow::Type::Tip:
        return kEstimatedLineHeight + 2 * kTipPadV + kRowSpacing + transcript::kTipSpacing;
    case TranscriptRow::Type::Message:
        break;
    }
    const int name = row.shownSender.isEmpty() ? 0 : kEstimatedLineHeight;
    // A picture not framed yet stands at the tallest bubble its file can give: one far from view
    // is not read.
    if (row.message.kind == Kind::LocalImage && row.picture.isNull()) {
        // The gap counts only when there is a name above the picture. This relies on LocalImage
        // having a painter.
        const int gap = name ? bubblepainters::painterFor(Kind::LocalImage)->nameGap : 0;
        const int column = name + gap + imagebubble::kBound + 2 * imagebubble::kMargin;
        return std::max(column, bubble::kAvatarSize) + bubble::kRowVerticalMargins;
    }
    return name + bubble::kAvatarSize + bubble::kRowVerticalMargins;
}

int TranscriptDelegate::heightOf(const TranscriptRow &row, int width) const
{
    const int known = knownHeightOf(row, width);
    if (known >= 0)
        return known;
    // The height and the width it was measured at are stored together, because knownHeightOf
    // compares that width for tips. Only the height is kept; geometryOf works out the rectangles
    // anew at each call.
    row.height = geometryOf(row, width).height;
    row.heightWidth = width;
    return row.height;
}

// All rectangles are relative to the row's own top left corner. Separators and tips fill only the
// text rectangle and the height; parts that a message lacks stay empty.
TranscriptDelegate::Geometry TranscriptDelegate::geometryOf(const TranscriptRow &row,
                                                            int width) const
{
    Geometry g;
    if (row.type == TranscriptRow::Type::Separator) {
        g.height = kSeparatorPadTop + lineHeight(pixelFont(10)) + 4 + kSeparatorPadBottom;
        g.text = QRect(0, kSeparatorPadTop, width, g.height - kSeparatorPadTop - kSeparatorPadBottom);
        return g;
    }
    if (row.type == TranscriptRow::Type::Tip) {
        // A view narrower than the margins would give a negative width, so at least 1 px is kept.
        // The great height below just leaves the wrapped text room to grow.
        const int textWidth = std::max(1, width - 2 * kColumnMargin - 2 * kTipPadH);
        const QRect bounds = QFontMetrics(pixelFont(12)).boundingRect(
            QRect(0, 0, textWidth, 100000), Qt::AlignHCenter | Qt::TextWordWrap, row.shownText);
        const int tipHeight = bounds.height() + 2 * kTipPadV;
        g.text = QRect(kColumnMargin, 0, width - 2 * kColumnMargin, tipHeight);
        // The tip's own spacing below it, as wide as the gap between rows.
        g.height = tipHeight + kRowSpacing + transcript::kTipSpacing;
        return g;
    }

    // The bubble, with its quote and text inside, at the origin.
    const bubblepainters::Painter *painter = bubblepainters::painterFor(row.message.kind);
    // A kind without a painter gets an invalid size of -1 by -1; an unnamed row of that kind then
    // takes the avatar's height plus the margins.
    const QSize bubbleSize = painter ? painter->size(row, *this, g) : QSize();
    const int nameGap = painter ? painter->nameGap : 0;
    using bubblepainters::RowHeight;
    const RowHeight rule = painter ? painter->height : RowHeight::Preferred;

    const bool named = !row.shownSender.isEmpty();
    const int nameHeight = named ? lineHeight(pixelFont(11)) : 0;
    const int columnHeight =
        named ? nameHeight + nameGap + bubbleSize.height() : bubbleSize.height();
    const int preferred = std::max(columnHeight, bubble::kAvatarSize) + bubble::kRowVerticalMargins;
    // Both special rules look at message.senderName, whereas shownSender decides whether a name is
    // drawn and counted in columnHeight.
    if (rule == RowHeight::Text) {
        g.height = bubble::textRowHeight(bubbleSize.height(), !row.message.senderName.isEmpty(),
                                         preferred);
    } else if (rule == RowHeight::Card) {
        g.height = cards::cardRowHeight(bubbleSize.height(), row.message.isSelf,
                                        row.message.senderName, preferred);
    } else {
        g.height = preferred;
    }

    // Avatar on the side's edge, the column beside it; both centred in the row.
    const int innerTop = bubble::kRowVerticalMargins / 2;
    const int innerHeight = g.height - bubble::kRowVerticalMargins;
    const int sideInset = kColumnMargin + kRowMarginH;
    const int avatarX = row.message.isSelf ? width - sideInset - bubble::kAvatarSize : sideInset;
    g.avatar = QRect(avatarX, innerTop + (innerHeight - bubble::kAvatarSize) / 2,
                     bubble::kAvatarSize, bubble::kAvatarSize);
    // An own message is laid out from the right: the bubble's width is subtracted, so its right
    // edge stays one gap from the avatar whatever the width.
    const int columnX = row.message.isSelf ? avatarX - kRowGap - bubbleSize.width()
                                        : avatarX + bubble::kAvatarSize + kRowGap;
    // A height rule may give a row lower than its column; the column then starts at innerTop
    // instead of reaching up into the row above.
    const int columnY = innerTop + std::max(0, (innerHeight - columnHeight) / 2);
    if (named)
        g.sender = QRect(columnX, columnY, bubbleSize.width(), nameHeight);
    const QPoint bubbleAt(columnX, columnY + (named ? nameHeight + nameGap : 0));
    g.bubble = QRect(bubbleAt, bubbleSize);
    // Moves the inner rectangles from the bubble's origin to its place in the row. A missing quote
    // stays empty, since moving a rectangle does not change its size.
    g.quote.translate(bubbleAt);
    g.text.translate(bubbleAt);
    if (row.message.isSelf && (row.message.failed || row.message.pending)) {
        // The mark stands one gap to the left of the bubble and is centred on the same line as the
        // avatar.
        g.mark = QRect(columnX - kRowGap - kFailureMarkSize,
                       innerTop + (innerHeight - kFailureMarkSize) / 2, kFailureMarkSize,
                       kFailureMarkSize);
    }
    return g;
}

void TranscriptDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // The cast fails for any other model, a proxy included; such a row is not painted and sizeHint
    // returns an invalid size for it.
    const auto *model = qobject_cast<const TranscriptModel *>(index.model());
    if (model)
        paintRow(painter, model->rowAt(index.row()), option.rect, Look());
}

QSize TranscriptDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const auto *model = qobject_cast<const TranscriptModel *>(index.model());
    if (!model)
        return {};
    // The caller has to put the view's width in option.rect: at a width of 0 a tip would be
    // wrapped to 1 px and come out far too tall.
    const int width = option.rect.width();
    return {width, heightOf(model->rowAt(index.row()), width)};
}
