#pragma once

#include "chatview/BubbleMenu.h"
#include "chatview/BubbleSpec.h"
#include "chatview/MessageKinds.h"
#include "core/MessageKind.h"

struct TranscriptRow;

// The transcript's side of a message's kind, in two tables: the bubble a record of each
// MessageKind draws and how its content fills it (BubbleSpec), and, for each bubble drawn
// (BubbleSpec::Kind), what its row shows and what its menu hands on. How a bubble is painted is
// its painter's (BubblePainters). BubbleSpec::Kind stays an enum of its own: it names what only
// the drawing knows (an emoji alone, a picture from a file or from its address, a skipped row, a
// recall just seen here).
namespace bubblekinds {

// Where the record's pictures are looked for, and the text of a picture that shows none.
struct PictureSource
{
    QString folder;
    QString fallbackText;
};

// The bubble a record of that kind draws. Its content may still change it: a text of one emoji
// code is the emoji alone, a picture without a file here comes from its address or, with none,
// reads as a text, a call without its record's text is a text.
BubbleSpec::Kind shapeOf(MessageKind kind);

// The bubble's kind and what it shows, from the record's kind; a picture's placeholder text is
// skipped, whatever the kind.
void fill(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &pictures);

// The texts of a message row drawn from its bubble, the limits applied; the sender's name only
// above the bubbles that show one.
void fillRow(TranscriptRow &row);

// What the bubble's menu hands on; empty for the bubbles without a menu.
bubblemenu::Subject subjectOf(const BubbleSpec &message);

} // namespace bubblekinds
