#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"

void MessageDisplayWidget::append(const BubbleSpec &spec)
{
    appendSpec(spec, nullptr);
}

void MessageDisplayWidget::append(const BubbleSpec &spec, const QPixmap &picture)
{
    appendSpec(spec, &picture);
}

void MessageDisplayWidget::appendSpec(const BubbleSpec &spec, const QPixmap *picture)
{
    using Kind = BubbleSpec::Kind;
    switch (spec.kind) {
    case Kind::Skip:
        return;
    case Kind::Tip:
    case Kind::RecallTip:
        appendTip(spec.text, spec.time, spec.kind == Kind::Tip);
        return;
    case Kind::Text:
    case Kind::Emoji:
        appendText(spec);
        return;
    case Kind::LocalImage:
        appendPicture(spec, picture);
        return;
    case Kind::RemoteImage:
        appendRemotePicture(spec);
        return;
    case Kind::Voice:
    case Kind::CallRecord:
    case Kind::Chain:
    case Kind::Checkin:
        break;
    }
    beginAppend(spec.time);
    if (spec.kind == Kind::Voice)
        addVoiceBubble(spec);
    else if (spec.kind == Kind::CallRecord)
        addCallRecordBubble(spec);
    else if (spec.kind == Kind::Chain)
        addChainCard(spec);
    else
        addCheckinCard(spec);
    afterAppend(spec.isSelf);
}

void MessageDisplayWidget::addMessageRow(QWidget *row, const BubbleSpec &spec)
{
    addRowWidget(row);
    if (spec.failed)
        bubblerow::setFailureMark(row, true);
}

void MessageDisplayWidget::setMessageFailed(const QString &msgId, bool failed)
{
    if (QWidget *row = findMessageWidget(msgId))
        bubblerow::setFailureMark(row, failed);
}
