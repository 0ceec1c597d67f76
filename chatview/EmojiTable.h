#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Emoji travel inside message text as bracketed codes ("[笑]"); each known code has a picture in
// the program's emoji folder. The text bubble, the emoji panel and the LAN-room page share these.

// The picture folder, always ending in "/"; follows the program's folder.
QString emojiDirectory();

// The 100 (code, picture file name) pairs in the emoji panel's order.
const QList<QPair<QString, QString>> &emojiTable();

// The picture path of a known code; a null string for any other text. The file is not checked.
QString emojiPathForCode(const QString &code);

// True when the text holds at least one known code.
bool containsEmojiCode(const QString &text);

// True when the text, trimmed, is exactly one known code.
bool isEmojiCode(const QString &text);

// Rich text for a label: known codes become inline pictures `size` pixels square, everything
// else is escaped, newlines become <br/> and every blank keeps its width.
QString emojiTextToHtml(const QString &text, int size);

// The picture files of the emoji codes in the text, in order, repeats included.
QStringList emojiPathsIn(const QString &text);

// The inline picture tag of one emoji picture path.
QString emojiImageTag(const QString &picturePath, int size);

// A line holding inline emoji pictures as a rich-text document lays out emojiImageTag's picture,
// `size` pixels square, among text that reaches `ascent` above the baseline and `descent` below
// it, in a font of x-height `xHeight`: the picture reaches half an x-height higher than it
// reaches down, the line is as tall as the text and the picture together, and the picture is
// drawn centred in it. The line's ascent and descent, and the picture's top from the baseline
// (above it: negative). For painters that draw a line themselves, so their emoji stand as the
// bubble's do.
struct InlineEmojiLine
{
    qreal ascent = 0;
    qreal descent = 0;
    qreal pictureTop = 0;
};
InlineEmojiLine inlineEmojiLine(qreal ascent, qreal descent, qreal xHeight, qreal size);

// The text cut into plain runs and known codes, in order: a code's piece carries its picture's
// path, a run's an empty one. For painters that draw a line themselves.
struct EmojiPiece
{
    QString text;
    QString picturePath;
};
QList<EmojiPiece> emojiPieces(const QString &text);
