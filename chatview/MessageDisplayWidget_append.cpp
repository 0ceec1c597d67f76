#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"

void MessageDisplayWidget::append(const BubbleSpec &spec)
{
    appendSpec(spec, true);
}

BubbleSpec MessageDisplayWidget::rowSpec(bool isSelf, const QDateTime &time,
                                         const QString &senderName, const QString &avatarUrl,
                                         const QString &msgId)
{
    BubbleSpec spec;
    spec.isSelf = isSelf;
    spec.time = time;
    spec.senderName = senderName;
    spec.avatarUrl = avatarUrl;
    spec.msgId = msgId;
    return spec;
}

void MessageDisplayWidget::appendSpec(const BubbleSpec &spec, bool showTime, const QPixmap *picture)
{
    using Kind = BubbleSpec::Kind;
    switch (spec.kind) {
    case Kind::Skip:
        return;
    case Kind::Tip:
        appendTip(spec.text, spec.time, showTime);
        return;
    case Kind::Text:
    case Kind::Emoji:
        appendText(spec, showTime);
        return;
    case Kind::LocalImage:
        appendPicture(spec, showTime, picture);
        return;
    case Kind::RemoteImage:
        appendRemotePicture(spec, showTime);
        return;
    case Kind::Voice:
    case Kind::CallRecord:
    case Kind::Chain:
    case Kind::Checkin:
        break;
    }
    beginAppend(spec.time, showTime);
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
