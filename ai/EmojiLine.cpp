/*
 * Draws text with emoji codes through a QTextDocument built from HTML, and measures it the same
 * way. Both public functions get their document from documentFor(), which keeps recent ones in a
 * cache shared by all callers, so measuring a wrapped text and then painting it at the same width
 * lays it out once.
 */
#include "ai/EmojiLine.h"

#include "chatview/EmojiTable.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QFontMetrics>
#include <QPainter>
#include <QTextDocument>

namespace emojiline {

namespace {

constexpr int kKeptDocuments = 64; // a screen of cards and more

// Laid out once per text, font and width: a document loads its pictures from disk as it lays out.
QTextDocument *documentFor(const QString &text, const QFont &font, int width, bool wrapped)
{
    // Each document costs 1, so 64 are kept. The cache owns them and may delete one at a later
    // insert, so a caller must use the pointer at once and not store it.
    static QCache<QString, QTextDocument> kept(kKeptDocuments);
    // Text on one line does not depend on the width, so -1 stands in and a resize finds the same
    // document.
    const QString key = font.key() + QLatin1Char('\x1f') + QString::number(wrapped ? width : -1) +
                        QLatin1Char('\x1f') + text;
    if (QTextDocument *document = kept.object(key))
        return document;
    auto *document = new QTextDocument;
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(wrapped ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    document->setHtml(emojiTextToHtml(text, QFontMetrics(font).height()));
    if (wrapped)
        document->setTextWidth(width);
    kept.insert(key, document);
    return document;
}

} // namespace

int wrappedHeight(const QString &text, const QFont &font, int width)
{
    return qCeil(documentFor(text, font, width, true)->size().height());
}

void paint(QPainter *painter, const QRect &rect, const QString &text, const QFont &font,
           const QColor &colour, bool wrapped)
{
    QTextDocument *document = documentFor(text, font, rect.width(), wrapped);
    // A 17 px line in a 30 px rect starts 6 px down; one taller than the rect gets a negative
    // offset and is clipped at both ends.
    const int top = wrapped ? 0 : (rect.height() - qCeil(document->size().height())) / 2;
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->translate(rect.left(), rect.top() + top);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout takes this colour for text that has none of its own.
    context.palette.setColor(QPalette::Text, colour);
    document->documentLayout()->draw(painter, context);
    painter->restore();
}

} // namespace emojiline
