#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleKinds.h"
#include "chatview/BubbleRules.h"
#include "chatview/TranscriptLimits.h"
#include "chatview/TranscriptModel.h"

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>

namespace {

using Kind = BubbleSpec::Kind;

// A line for each text bubble added: off unless asked for ("nuvarin.chat.append.debug=true"), so a
// burst into the open chat does not format and write one per message on the GUI thread.
Q_LOGGING_CATEGORY(lcAppend, "nuvarin.chat.append", QtInfoMsg)

// Read up to its first visible character: trimming a text of megabytes would copy it.
bool isBlank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

} // namespace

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
    switch (rowSpec.kind) {
    case Kind::Skip:
        return;
    case Kind::Tip:
    case Kind::RecallTip:
        appendTip(rowSpec);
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
    default:
        // Every other bubble is drawn from its row alone (bubblekinds).
        addMessage(messageRow(rowSpec));
        return;
    }
}

void MessageDisplayWidget::appendInTimeOrder(const BubbleSpec &rowSpec)
{
    int at = m_model->rowCount();
    while (at > 0 && m_model->rowAt(at - 1).message.time > rowSpec.time)
        --at;
    if (at == m_model->rowCount() || inPrependMode()) {
        append(rowSpec);
        return;
    }
    const QDateTime lastTime = m_lastMessageTime;
    m_lastMessageTime = at > 0 ? m_model->rowAt(at - 1).message.time : QDateTime();
    m_insertIndex = at;
    appendSpec(rowSpec, nullptr);
    m_insertIndex = -1;
    m_lastMessageTime = lastTime;
}

TranscriptRow MessageDisplayWidget::messageRow(const BubbleSpec &rowSpec) const
{
    TranscriptRow row;
    row.message = rowSpec;
    row.avatarText = bubble::avatarPlaceholder(rowSpec.isSelf, rowSpec.senderName);
    bubblekinds::fillRow(row);
    return row;
}

void MessageDisplayWidget::addMessage(TranscriptRow row)
{
    const bool isSelf = row.message.isSelf;
    beginAppend(row.message.time);
    addRow(std::move(row));
    afterAppend(isSelf);
}

void MessageDisplayWidget::appendText(const BubbleSpec &rowSpec)
{
    if (isBlank(rowSpec.text)) {
        qDebug().noquote() << "[MessageDisplay] 跳过空内容消息";
        return;
    }
    qCDebug(lcAppend).noquote() << "[MessageDisplay] appendMessage content:"
                                << rowSpec.text.left(50)
                                << "isSelf:" << (rowSpec.isSelf ? "true" : "false");
    addMessage(messageRow(rowSpec));
}

void MessageDisplayWidget::appendTip(const BubbleSpec &rowSpec)
{
    beginAppend(rowSpec.time, rowSpec.kind == Kind::Tip);
    TranscriptRow tip;
    tip.type = TranscriptRow::Type::Tip;
    tip.message = rowSpec;
    tip.shownText = transcriptlimits::cappedText(rowSpec.text);
    addRow(std::move(tip));
    // While older history goes in at the top the reader keeps their place; otherwise a tip
    // always brings the view to the bottom.
    if (!inPrependMode())
        scheduleScrollToBottom();
}

void MessageDisplayWidget::setMessageFailed(const QString &msgId, bool failed)
{
    // Only own messages have a send status; a peer's message may carry the same id.
    const int row = m_model->rowOfOwnId(msgId);
    if (row < 0)
        return;
    m_model->change(
        row,
        [failed](TranscriptRow &r) {
            r.message.failed = failed;
            r.message.pending = false;
        },
        false);
}

void MessageDisplayWidget::updateSenderName(const QString &msgId, const QString &name)
{
    renameSender(rowOfMessage(msgId), name);
}

void MessageDisplayWidget::updateSenderName(const QString &senderId, const QString &msgId,
                                            const QString &name)
{
    renameSender(m_model->rowOfId(senderId, msgId), name);
}

void MessageDisplayWidget::renameSender(int row, const QString &name)
{
    if (name.isEmpty() || row < 0 || m_model->rowAt(row).shownSender.isEmpty())
        return;
    m_model->change(
        row, [name](TranscriptRow &r) { r.shownSender = transcriptlimits::cappedName(name); },
        false);
}
