#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

// Colour emoji in a transcript text, drawn from a picture made once for each emoji and font.
// The colour font keeps its glyphs as PNG and the toolkit decodes one again each time a text
// holding it is shaped; as an inline object the emoji is shaped and decoded once.
class GlyphPictures : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // True when the text holds an emoji the colour font draws.
    static bool contains(const QString &text);

    // The plain text into an empty document, each such emoji as an inline picture. The
    // document owns the handler that draws them.
    static void setPlainText(QTextDocument *document, const QString &text);

    // The same for the text already in a document (rich text). Its emoji were shaped once
    // when it was set.
    static void replaceIn(QTextDocument *document);

    // QTextObjectInterface
    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    explicit GlyphPictures(QObject *parent);
    static void registerOn(QTextDocument *document);
};
