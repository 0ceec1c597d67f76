#pragma once

#include <QString>

// Text that came from the network, made fit to show or to log: a back end may send anything in a
// "msg", from markup to megabytes.
namespace servertext {

// Long enough for any real message, short enough to lay out and log at once.
constexpr int kMaxShownChars = 200;
const QChar kEllipsis(0x2026); // "…"

// The text cut to kMaxShownChars characters with "…" behind it; shorter text is returned as is.
// A surrogate pair is never split.
QString shown(const QString &text);

// The first `maxCodePoints` characters of the text, counted by code point, so an emoji of two
// UTF-16 units is kept whole or left out; shorter text is returned as is. Only the kept part is
// read, so a megabyte costs no more than a line.
QString firstChars(const QString &text, int maxCodePoints);

// Names on one line (rows, titles, cards) are cut to this many characters.
constexpr int kMaxNameChars = 64;

// Text fit for one line (names, previews): line breaks become blanks (CR LF one blank); the
// C0 and C1 controls, the directional marks U+200E and U+200F, and the embedding, override and
// isolate characters (U+202A to U+202E, U+2066 to U+2069) are dropped, so no text turns the row
// around or out of its line. The zero-width joiner stays: emoji sequences need it.
QString oneLine(const QString &text);

// A peer's or a server's name as a one-line label shows it: oneLine(), then cut to
// kMaxNameChars characters with "…" behind it. A surrogate pair is never split.
QString name(const QString &text);

// What the debug log keeps of it: the text cut to `maxChars` characters with "…", with line
// breaks and other control characters turned into blanks so the text cannot forge log lines.
QString logged(const QString &text, int maxChars = kMaxShownChars);

// How much of a message's text the debug log keeps, a received one or the user's own: a message
// may be megabytes, and the log's tail goes into crash reports.
constexpr int kLoggedMessageChars = 50;

} // namespace servertext
