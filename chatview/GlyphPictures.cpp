#include "chatview/GlyphPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <cmath>
#include <vector>

namespace {

constexpr int kObjectType = QTextFormat::UserObject + 7;
constexpr int kClusterProperty = QTextFormat::UserProperty + 7;

// Pictographs, emoticons, transport and the supplemental symbols: what the colour font draws.
bool isColourEmoji(char32_t codePoint)
{
    return codePoint >= 0x1F300 && codePoint <= 0x1FAFF;
}

char32_t firstCodePoint(const QString &text, qsizetype at)
{
    const QChar high = text.at(at);
    if (high.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(high, text.at(at + 1));
    return high.unicode();
}

struct Cluster
{
    qsizetype start;
    qsizetype length;
};

// The emoji of the text, whole grapheme clusters so joined and toned emoji stay one picture.
std::vector<Cluster> emojiClusters(const QString &text)
{
    std::vector<Cluster> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (text.at(start).isHighSurrogate() && isColourEmoji(firstCodePoint(text, start)))
            clusters.push_back({start, end - start});
        start = end;
    }
    return clusters;
}

// One emoji as the font draws it: its advance, its height above the baseline and the
// picture, whose top is that height above the baseline.
struct Picture
{
    qreal width = 0;
    qreal ascent = 0;
    QImage image;
};

const Picture &pictureOf(const QString &cluster, const QFont &font, qreal ratio)
{
    static QHash<QString, Picture> pictures;
    const QString key =
        cluster + QLatin1Char('\n') + font.key() + QLatin1Char('\n') + QString::number(ratio);
    auto it = pictures.find(key);
    if (it != pictures.end())
        return *it;
    QTextLayout layout(cluster, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Picture picture;
    picture.width = line.horizontalAdvance();
    picture.ascent = line.ascent();
    picture.image =
        QImage(std::max(1, qCeil(picture.width * ratio)), std::max(1, qCeil(line.height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
    picture.image.setDevicePixelRatio(ratio);
    picture.image.fill(Qt::transparent);
    QPainter painter(&picture.image);
    layout.draw(&painter, QPointF(0, 0));
    painter.end();
    return *pictures.insert(key, picture);
}

QTextCharFormat objectFormat(QTextCharFormat format, const QString &cluster)
{
    format.setObjectType(kObjectType);
    format.setProperty(kClusterProperty, cluster);
    return format;
}

QFont fontAt(const QTextDocument *document, const QTextFormat &format)
{
    return format.toCharFormat().font().resolve(document->defaultFont());
}

} // namespace

GlyphPictures::GlyphPictures(QObject *parent)
    : QObject(parent)
{}

bool GlyphPictures::contains(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && isColourEmoji(firstCodePoint(text, i)))
            return true;
    }
    return false;
}

void GlyphPictures::setPlainText(QTextDocument *document, const QString &text)
{
    registerOn(document);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    qsizetype at = 0;
    for (const Cluster &cluster : emojiClusters(text)) {
        cursor.insertText(text.mid(at, cluster.start - at));
        cursor.insertText(
            QString(QChar::ObjectReplacementCharacter),
            objectFormat(cursor.charFormat(), text.mid(cluster.start, cluster.length)));
        at = cluster.start + cluster.length;
    }
    cursor.insertText(text.mid(at));
    cursor.endEditBlock();
}

void GlyphPictures::replaceIn(QTextDocument *document)
{
    registerOn(document);
    QTextCursor edit(document);
    edit.beginEditBlock();
    for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous()) {
        const QString text = block.text();
        const std::vector<Cluster> clusters = emojiClusters(text);
        // From the end, so the positions still to replace do not move.
        for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) {
            QTextCursor cursor(document);
            cursor.setPosition(block.position() + int(it->start));
            cursor.setPosition(block.position() + int(it->start + it->length),
                               QTextCursor::KeepAnchor);
            cursor.insertText(QString(QChar::ObjectReplacementCharacter),
                              objectFormat(cursor.charFormat(), text.mid(it->start, it->length)));
        }
    }
    edit.endEditBlock();
}

void GlyphPictures::registerOn(QTextDocument *document)
{
    document->documentLayout()->registerHandler(kObjectType, new GlyphPictures(document));
}

QSizeF GlyphPictures::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    // As tall as the emoji reaches above the baseline: the object sits on it, and what the
    // emoji reaches below is drawn past the object's box, as the font would.
    const Picture &picture =
        pictureOf(format.property(kClusterProperty).toString(), fontAt(document, format), 1);
    return QSizeF(picture.width, picture.ascent);
}

void GlyphPictures::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                               const QTextFormat &format)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
    const Picture &picture =
        pictureOf(format.property(kClusterProperty).toString(), fontAt(document, format), ratio);
    // The font puts a bitmap glyph on the device pixel its pen position falls in.
    const qreal left = std::floor(rect.left() * ratio) / ratio;
    painter->drawImage(QPointF(left, rect.top()), picture.image);
}
