#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"

void MessageDisplayWidget::append(const BubbleSpec &rowSpec)
{
    appendSpec(rowSpec, nullptr);
}

void MessageDisplayWidget::append(const BubbleSpec &rowSpec, const QPixmap &picture)
{
    appendSpec(rowSpec, &picture);
}

void MessageDisplayWidget::appendSpec(const BubbleSpec &rowSpec, const QPixmap *picture)
{
    using Kind = BubbleSpec::Kind;
    switch (rowSpec.kind) {
    case Kind::Skip:
        return;
    case Kind::Tip:
    case Kind::RecallTip:
        appendTip(rowSpec.text, rowSpec.time, rowSpec.kind == Kind::Tip);
        return;
    case Kind::Text:
    case Kind::Emoji:
        appendText(rowSpec);
        return;
    case Kind::LocalImage:
        appendPicture(rowSpec, picture);
        return;
    case Kind::RemoteImage:
        appendRemotePicture(rowSpec);
        return;
    case Kind::Voice:
    case Kind::CallRecord:
    case Kind::Chain:
    case Kind::Checkin:
        break;
    }
    beginAppend(rowSpec.time);
    if (rowSpec.kind == Kind::Voice)
        addVoiceBubble(rowSpec);
    else if (rowSpec.kind == Kind::CallRecord)
        addCallRecordBubble(rowSpec);
    else if (rowSpec.kind == Kind::Chain)
        addChainCard(rowSpec);
    else
        addCheckinCard(rowSpec);
    afterAppend(rowSpec.isSelf);
}

void MessageDisplayWidget::addMessageRow(QWidget *row, const BubbleSpec &rowSpec)
{
    addRowWidget(row);
    if (rowSpec.failed)
        bubblerow::setFailureMark(row, true);
}

void MessageDisplayWidget::setMessageFailed(const QString &msgId, bool failed)
{
    if (QWidget *row = findMessageWidget(msgId))
        bubblerow::setFailureMark(row, failed);
}
