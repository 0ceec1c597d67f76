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

// Names on one line (rows, titles, cards) are cut to this many characters.
constexpr int kMaxNameChars = 64;

// A peer's or a server's name as a one-line label shows it: control and bidirectional
// embedding, override and isolate characters dropped, then cut to kMaxNameChars characters with
// "…" behind it. A surrogate pair is never split.
QString name(const QString &text);

// What the debug log keeps of it: shown(), with line breaks and other control characters turned
// into blanks so the text cannot forge log lines.
QString logged(const QString &text);

} // namespace servertext
