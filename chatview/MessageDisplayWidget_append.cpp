#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRules.h"
#include "chatview/CardRules.h"
#include "chatview/MediaRules.h"
#include "chatview/TranscriptLimits.h"
#include "chatview/TranscriptModel.h"
#include "core/MessageKind.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetrics>

namespace {

using Kind = BubbleSpec::Kind;

void fillQuote(TranscriptRow &row, const QJsonObject &reply)
{
    const bubble::Quote quote = bubble::quoteOf(reply);
    if (!quote.shown)
        return;
    row.quoteId = quote.msgId;
    row.quoteName = transcriptlimits::cappedName(quote.name);
    // Elided with a label's font before its style applies, as the quote was always measured.
    row.quoteText = QFontMetrics(QApplication::font())
                        .elidedText(transcriptlimits::cappedText(quote.text), Qt::ElideRight,
                                    bubble::kQuoteElideWidth);
}

// Elided once with a label's font before its style applies, as the cards were always measured.
QString elided(const QString &text, int width)
{
    return QFontMetrics(QApplication::font()).elidedText(text, Qt::ElideRight, width);
}

void fillCard(TranscriptRow &row)
{
    if (row.message.kind == Kind::Chain) {
        const cards::Chain chain = cards::chainOf(row.message.cardJson);
        row.cardLines.append(
            elided(transcriptlimits::cappedName(chain.title), cards::kChainTitleElide));
        const QStringList items = transcriptlimits::cappedItems(chain.items);
        for (const QString &item : items)
            row.cardLines.append(elided(item, cards::kChainItemElide));
        row.cardAction = row.message.cardJson;
        return;
    }
    const cards::Checkin checkin = cards::checkinOf(row.message.cardJson);
    row.cardLines = QStringList{
        QStringLiteral("打卡"), elided(transcriptlimits::cappedName(cards::checkinSubtitle(checkin)),
                                       cards::kCheckinSubtitleElide)};
    row.cardAction = checkin.date;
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
    case Kind::Voice:
    case Kind::CallRecord:
    case Kind::Chain:
    case Kind::Checkin:
    case Kind::File:
        addMessage(messageRow(rowSpec));
        return;
    }
}

TranscriptRow MessageDisplayWidget::messageRow(const BubbleSpec &rowSpec) const
{
    TranscriptRow row;
    row.message = rowSpec;
    row.avatarText = bubble::avatarPlaceholder(rowSpec.isSelf, rowSpec.senderName);
    // Voice and call pills never showed a name above them.
    const bool named = rowSpec.kind != Kind::Voice && rowSpec.kind != Kind::CallRecord;
    if (!rowSpec.isSelf && named)
        row.shownSender = transcriptlimits::cappedName(rowSpec.senderName);
    if (rowSpec.kind == Kind::Text) {
        row.shownText = transcriptlimits::cappedText(rowSpec.text);
        fillQuote(row, rowSpec.reply);
    } else if (rowSpec.kind == Kind::Emoji) {
        row.shownText = rowSpec.text;
    } else if (rowSpec.kind == Kind::Chain || rowSpec.kind == Kind::Checkin) {
        fillCard(row);
    } else if (rowSpec.kind == Kind::Voice) {
        row.shownText = voicepill::lengthText(rowSpec.voiceSeconds);
    } else if (rowSpec.kind == Kind::File) {
        row.shownText = transcriptlimits::cappedName(rowSpec.text);
        // The size, when the record gives it.
        if (rowSpec.fileSize >= 0)
            row.cardLines = QStringList{messagekind::sizeText(rowSpec.fileSize)};
    } else if (rowSpec.kind == Kind::CallRecord) {
        row.shownText =
            callpill::statusText(rowSpec.callStatus, rowSpec.callSeconds, rowSpec.isSelf);
    }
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
    if (rowSpec.text.trimmed().isEmpty()) {
        qDebug().noquote() << "[MessageDisplay] 跳过空内容消息";
        return;
    }
    qDebug().noquote() << "[MessageDisplay] appendMessage content:" << rowSpec.text.left(50)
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
    const int row = rowOfMessage(msgId);
    if (row < 0 || !m_model->rowAt(row).message.isSelf)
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
    const int row = rowOfMessage(msgId);
    if (name.isEmpty() || row < 0 || m_model->rowAt(row).shownSender.isEmpty())
        return;
    m_model->change(
        row, [name](TranscriptRow &r) { r.shownSender = transcriptlimits::cappedName(name); },
        false);
}
