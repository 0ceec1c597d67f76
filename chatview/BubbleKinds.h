#pragma once

#include "chatview/BubbleMenu.h"
#include "chatview/BubbleSpec.h"
#include "chatview/MessageKinds.h"
#include "core/MessageKind.h"

struct TranscriptRow;

// The transcript's side of a message's kind, in two tables: how a record of each MessageKind
// becomes its row (BubbleSpec), and, for each bubble drawn (BubbleSpec::Kind), what its row shows
// and what its menu hands on. How a bubble is painted is its painter's (BubblePainters).
namespace bubblekinds {

// Where the record's pictures are looked for, and the text of a picture that shows none.
struct PictureSource
{
    QString folder;
    QString fallbackText;
};

// The coarse shape a record of that kind takes (messagekinds::kindOf before its content is read).
messagekinds::Kind shapeOf(MessageKind kind);

// The bubble's kind and what it shows, from the record's kind: a call record's text is a call and
// a picture's placeholder text is skipped, whatever the kind.
void fill(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &pictures);

// The texts of a message row drawn from its bubble, the limits applied; the sender's name only
// above the bubbles that show one.
void fillRow(TranscriptRow &row);

// What the bubble's menu hands on; empty for the bubbles without a menu.
bubblemenu::Subject subjectOf(const BubbleSpec &message);

} // namespace bubblekinds
