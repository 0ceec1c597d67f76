#pragma once

#include "support/HangLimit.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class MessageDisplayWidget;
class QWidget;

namespace testsupport {

// One message row of a transcript, as its model holds it; false when the message is not shown.
struct ShownRow
{
    const MessageDisplayWidget *view = nullptr;
    int row = -1;
    explicit operator bool() const { return view && row >= 0; }
};

// What a transcript (the message view) shows, read from its model.
// Ids of the rows that stand for a message (they carry its id), in display order.
QStringList transcriptRowIds(const MessageDisplayWidget *view);
ShownRow transcriptRow(const MessageDisplayWidget *view, const QString &msgId);
// Every text the transcript or the row shows (names, quotes, texts, pills, cards, tips), one
// per line.
QString shownText(const MessageDisplayWidget *view);
QString shownText(const ShownRow &row);
// The sender name shown above the row's bubble; empty when it has none.
QString senderOf(const ShownRow &row);
// The row shows a downloaded or local picture (not its placeholder).
bool showsPicture(const ShownRow &row);
// The centre of the row's bubble in the transcript's viewport, where a click acts on it.
QPoint bubbleCentre(const MessageDisplayWidget *view, const QString &msgId);
// Clicks or right-clicks the bubble's centre, as a person does.
void clickBubble(MessageDisplayWidget *view, const QString &msgId);
void rightClickBubble(MessageDisplayWidget *view, const QString &msgId);
// Moves the pointer over a point of the transcript's viewport, no button held.
void hoverAt(MessageDisplayWidget *view, const QPoint &point);
// Runs the event loop until the transcript's coalesced scroll to the bottom has run and no other
// is due, and what it posted (layout, paint) has been handled; false at the hang limit.
bool scrollSettled(MessageDisplayWidget *view, int timeoutMs = kTryLimitMs);

} // namespace testsupport
