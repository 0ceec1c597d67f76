#pragma once

#include <QString>
#include <QStringList>

// What a single message may draw, whatever its sender put in it. The store and the copy keep the
// message whole; only what is painted is cut.
namespace transcriptlimits {

constexpr int kMaxTextChars = 5000; // a text bubble
constexpr int kMaxCardItems = 50;   // items of a chain card, then a line "等 N 项"
constexpr int kMaxNameChars = 64;   // sender, quoted sender and card titles

// The text cut to `maxChars`, ending in "…" when it was longer. A surrogate pair is never split.
QString capped(const QString &text, int maxChars);
QString cappedText(const QString &text);
QString cappedName(const QString &name);

// The items a card shows: at most kMaxCardItems, each a capped name, then "等 N 项" for the rest.
QStringList cappedItems(const QStringList &items);

} // namespace transcriptlimits
