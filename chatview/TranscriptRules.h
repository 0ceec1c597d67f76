#pragma once

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// What the transcript decides without widgets: separators, the new-message button's place and
// the scroll position kept across a prepended history page.
namespace transcript {

constexpr int kSeparatorGapSecs = 300; // a longer pause between messages gets a time separator
constexpr int kAtBottomThreshold = 40; // px above the bottom that still count as "at the bottom"
constexpr int kScrollDelayMs = 50;     // bursts of appends share one scroll to the bottom
constexpr int kButtonBottomGap = 16;   // new-message button above the view's bottom edge
constexpr int kHighlightDelayMs = 100; // the frame appears once the scroll has settled
constexpr int kHighlightLifeMs = 1400;
constexpr int kTipSpacing = 6;

// A separator goes before a message shown with its time when it is the first one, or when more
// than kSeparatorGapSecs passed since the last message. An older message never gets one.
bool needsTimeSeparator(const QDateTime &lastMessageTime, const QDateTime &time, bool showTime);

// "HH:mm" today, "昨天 HH:mm", "前天 HH:mm", else "M月D日 HH:mm"; empty for an invalid time.
QString timeSeparatorText(const QDateTime &time, const QDate &today);

// Centred, kButtonBottomGap above the bottom edge, never outside the top-left corner.
QPoint newMessageButtonPos(const QSize &view, const QSize &button);

// The scroll value that keeps the same distance from the bottom as before a page was prepended.
int restoredScrollValue(int maximum, int savedDistanceFromBottom);

// The background picture scaled to cover the column, and the centred part of it that is painted.
QSize backgroundScaledSize(const QSize &picture, const QSize &column);
QRect backgroundSourceRect(const QSize &scaled, const QSize &column);

} // namespace transcript
