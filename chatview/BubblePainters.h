#pragma once

#include "chatview/BubbleSpec.h"
#include "chatview/TranscriptDelegate.h"

class QPainter;
struct TranscriptRow;

// One painter for each kind of bubble the transcript draws, behind one table: its size, how it
// paints, how its row's height follows from it and how far it sits below the sender's name. A
// new kind of bubble is one painter and its row here.
namespace bubblepainters {

using Geometry = TranscriptDelegate::Geometry;

enum class RowHeight {
    Text,      // bubble::textRowHeight
    Card,      // cards::cardRowHeight
    Preferred, // the column or the avatar, whichever is taller
};

struct Painter
{
    // The bubble's size; a text bubble also places its quote and text area, relative to itself.
    QSize (*size)(const TranscriptRow &row, const TranscriptDelegate &delegate, Geometry &g);
    void (*paint)(QPainter *p, const TranscriptRow &row, const Geometry &g,
                  const TranscriptDelegate &delegate);
    RowHeight height;
    int nameGap; // between the sender's name and the bubble
};

// Null for the kinds that are no message bubble (skipped rows and tips).
const Painter *painterFor(BubbleSpec::Kind kind);

} // namespace bubblepainters
