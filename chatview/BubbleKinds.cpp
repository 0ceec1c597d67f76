/*
 * Turns a message record into what the transcript draws and what the context menu hands on, in two
 * steps driven by constant tables. fill picks a row of kKindRows by MessageKind and lets its
 * function write the bubble's content, and sometimes a different kind, into a BubbleSpec. fillRow
 * and subjectOf then go by the kind the spec ended up with, through kBubbleRows, to make the row's
 * texts and the menu's subject. So fill has to run on a spec before the other two read it. The
 * order of both tables is checked at compile time.
 */
#include "chatview/BubbleKinds.h"

#include "chatview/BubbleRules.h"
#include "chatview/CardRules.h"
#include "chatview/MediaRules.h"
#include "chatview/TranscriptLimits.h"
#include "chatview/TranscriptRow.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>

#include <array>

namespace bubblekinds {

namespace {

using Bubble = BubbleSpec::Kind;

// ---- a record becomes its bubble ----

QJsonObject replyOf(const MessageInfo &message)
{
    // The id alone decides: without it the reply is an empty object, even if a name or content
    // came along.
    if (message.replyId.isEmpty())
        return QJsonObject();
    return QJsonObject{{QStringLiteral("msgId"), message.replyId},
                       {QStringLiteral("from"), message.replyFrom},
                       {QStringLiteral("content"), message.replyContent}};
}

// Shared by the fillers that end as plain text. The kind is worked out from the text itself and
// replaces the one fill took from the table, so a text that is one emoji code becomes Emoji.
// Called without a reply, it clears any reply the spec had.
void setText(BubbleSpec &rowSpec, const QString &text, const QJsonObject &reply = QJsonObject())
{
    rowSpec.kind = bubblespec::textKindOf(text);
    rowSpec.text = text;
    rowSpec.reply = reply;
}

void textBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &)
{
    setText(rowSpec, message.content, replyOf(message));
}

// Tries a local file, then an address in the content, then plain text. fill has already set
// LocalImage, so a found file returns without touching the kind, while the other two outcomes
// replace it. The caller must have set isSelf and msgId on the spec beforehand, as they steer the
// file lookup.
void pictureBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &pictures)
{
    const QString &content = message.content;
    // Stored whichever source wins, because pictureSubject reads the sent file name from it.
    rowSpec.content = content;
    // A peer's message names files on the sender's machine, never ones to open on this one.
    rowSpec.imagePath = rowSpec.isSelf
                            ? bubblespec::receivedPicture(content, rowSpec.msgId, pictures.folder)
                            : bubblespec::peerPicture(content, rowSpec.msgId, pictures.folder);
    if (!rowSpec.imagePath.isEmpty())
        return;
    rowSpec.imageUrl = messagekinds::extractMediaUrl(content);
    if (!rowSpec.imageUrl.isEmpty()) {
        rowSpec.kind = Bubble::RemoteImage;
        return;
    }
    // The caller's fallback text wins over the default one. No reply is passed, so this text never
    // shows a quote.
    setText(rowSpec, pictures.fallbackText.isEmpty() ? bubblespec::pictureFallbackText()
                                                     : pictures.fallbackText);
}

void fileBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &)
{
    rowSpec.text = messagekind::fileName(message.content);
    rowSpec.fileSize = messagekind::fileSize(message.content);
    rowSpec.content = message.content;
    // A path in a peer's record is dropped here, so fileSubject has none to work with and goes by
    // the content.
    rowSpec.localPath = message.isSelf ? message.localPath : QString();
}

void voiceBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &)
{
    rowSpec.voiceSource = message.content;
    // The seconds are settled once here; the pill's width and its length text are both derived
    // from this value.
    rowSpec.voiceSeconds = voicepill::secondsOf(messagekinds::voiceDuration(message.duration));
}

void locationBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &)
{
    setText(rowSpec, messagekind::locationText(message.content));
}

void giftBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &)
{
    setText(rowSpec, messagekind::giftText(message.content));
}

void cardBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &)
{
    rowSpec.cardJson = message.content;
}

void tipBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &)
{
    rowSpec.text = message.content;
}

// Content that does not parse as a call record is shown as it stands, with its reply: textBubble
// replaces the CallRecord kind that fill had set. The call fields are written only after a
// successful parse.
void callBubble(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &pictures)
{
    messagekind::CallRecord record;
    if (!messagekind::parseCallRecord(message.content, record)) {
        textBubble(rowSpec, message, pictures);
        return;
    }
    rowSpec.callIsVideo = record.isVideo;
    rowSpec.callStatus = record.status;
    rowSpec.callSeconds = record.seconds;
}

// What a record of each kind draws: its bubble, and what its content puts in it.
struct KindRow
{
    // Compared with the row's index by inKindOrder; the lookup itself goes by index and does not
    // read it.
    MessageKind kind;
    // The starting kind, assigned before the row's function runs, which may replace it.
    Bubble shape;
    void (*fill)(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &pictures);
};

// In MessageKind's order. A video reads as a text.
constexpr std::array<KindRow, kMessageKindCount> kKindRows = {{
    {MessageKind::Text, Bubble::Text, textBubble},
    // Only an image message is looked at as a picture: a text naming a file stays a text.
    {MessageKind::Image, Bubble::LocalImage, pictureBubble},
    {MessageKind::File, Bubble::File, fileBubble},
    {MessageKind::Audio, Bubble::Voice, voiceBubble},
    {MessageKind::Video, Bubble::Text, textBubble},
    {MessageKind::Location, Bubble::Text, locationBubble},
    {MessageKind::Gift, Bubble::Text, giftBubble},
    {MessageKind::Chain, Bubble::Chain, cardBubble},
    {MessageKind::Checkin, Bubble::Checkin, cardBubble},
    {MessageKind::Tip, Bubble::Tip, tipBubble},
    {MessageKind::Recall, Bubble::Tip, tipBubble},
    {MessageKind::Call, Bubble::CallRecord, callBubble},
}};

// kindRowOf indexes the table by the enum's value, so a misplaced row would draw one kind as
// another. A row left out at the end is caught too: std::array fills the slot with zeros, which
// leaves its function null.
constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < kKindRows.size(); ++i) {
        if (std::size_t(kKindRows[i].kind) != i || !kKindRows[i].fill)
            return false;
    }
    return true;
}
static_assert(inKindOrder(), "one row for each MessageKind, in its order");

const KindRow &kindRowOf(MessageKind kind)
{
    // A value outside the table makes at() throw std::out_of_range instead of reading past the
    // end.
    return kKindRows.at(std::size_t(kind));
}

// ---- a bubble becomes its row and its menu's subject ----

// Elided with the application's font, the one a label measures with before its style sheet
// applies: the quote and the cards are cut where their labels would cut them.
QString elided(const QString &text, int width)
{
    return QFontMetrics(QApplication::font()).elidedText(text, Qt::ElideRight, width);
}

void textRow(TranscriptRow &row)
{
    row.shownText = transcriptlimits::cappedText(row.message.text);
    const bubble::Quote quote = bubble::quoteOf(row.message.reply);
    if (!quote.shown)
        return;
    // textSize takes a non-empty quoteId as the sign that there is a quote to lay out.
    row.quoteId = quote.msgId;
    row.quoteName = transcriptlimits::cappedName(quote.name);
    row.quoteText = elided(transcriptlimits::cappedText(quote.text), bubble::kQuoteElideWidth);
}

void emojiRow(TranscriptRow &row)
{
    // Not capped: the painter looks the picture up by this code, and a shortened code would not
    // match.
    row.shownText = row.message.text;
}

void noText(TranscriptRow &) {}

void voiceRow(TranscriptRow &row)
{
    row.shownText = voicepill::lengthText(row.message.voiceSeconds);
}

void callRow(TranscriptRow &row)
{
    const BubbleSpec &m = row.message;
    row.shownText = callpill::statusText(m.callStatus, m.callSeconds, m.isSelf);
}

void chainRow(TranscriptRow &row)
{
    const cards::Chain chain = cards::chainOf(row.message.cardJson);
    row.cardLines.append(
        elided(transcriptlimits::cappedName(chain.title), cards::kChainTitleElide));
    const QStringList items = transcriptlimits::cappedItems(chain.items);
    for (const QString &item : items)
        row.cardLines.append(elided(item, cards::kChainItemElide));
    row.cardAction = row.message.cardJson;
}

void checkinRow(TranscriptRow &row)
{
    const cards::Checkin checkin = cards::checkinOf(row.message.cardJson);
    row.cardLines =
        QStringList{QStringLiteral("打卡"),
                    elided(transcriptlimits::cappedName(cards::checkinSubtitle(checkin)),
                           cards::kCheckinSubtitleElide)};
    // The action of a check-in is its date alone, where a chain's is the whole JSON.
    row.cardAction = checkin.date;
}

void fileRow(TranscriptRow &row)
{
    // The full name stays in message.text, where the painter takes the suffix from. A size of 0
    // still gets its line; a negative one leaves cardLines untouched.
    row.shownText = transcriptlimits::cappedName(row.message.text);
    // The size, when the record gives it.
    if (row.message.fileSize >= 0)
        row.cardLines = QStringList{messagekind::sizeText(row.message.fileSize)};
}

bubblemenu::Subject subject(MessageKind kind, const QString &content,
                            const QString &sentName = QString())
{
    return {kind, content, sentName};
}

// A call pill's menu hands on nothing.
bubblemenu::Subject callSubject(const BubbleSpec &)
{
    return subject(MessageKind::Call, QString());
}

// Also serves the lone emoji and the records that became texts: a video, a location or a gift is
// handed on as MessageKind::Text, with its uncapped text.
bubblemenu::Subject textSubject(const BubbleSpec &message)
{
    return subject(MessageKind::Text, message.text);
}

// A picture shown from its address has no imagePath, so its subject's content is empty. The sent
// name loses any folder: dir/cat.png becomes cat.png.
bubblemenu::Subject pictureSubject(const BubbleSpec &message)
{
    // Saved under the name it was sent with, not the name of the copy kept here.
    return subject(MessageKind::Image, message.imagePath,
                   QFileInfo(messagekind::fileName(message.content)).fileName());
}

bubblemenu::Subject voiceSubject(const BubbleSpec &message)
{
    return subject(MessageKind::Audio, message.voiceSource);
}

bubblemenu::Subject chainSubject(const BubbleSpec &message)
{
    // Parsed again from the JSON, so the summary is free of the caps and elisions that chainRow
    // applied.
    return subject(MessageKind::Chain, cards::chainSummary(cards::chainOf(message.cardJson)));
}

bubblemenu::Subject checkinSubject(const BubbleSpec &)
{
    return subject(MessageKind::Checkin, messagekind::textOf(MessageKind::Checkin, QString()));
}

bubblemenu::Subject fileSubject(const BubbleSpec &message)
{
    const QString own = messagekind::ownFilePath(message.isSelf, message.localPath);
    if (!own.isEmpty())
        return subject(MessageKind::File, own, message.text);
    // Any other file is its attachment, or a bare name: never a path on this machine.
    const bool attachment = message.content.startsWith(QLatin1Char('{'));
    // For a bare name the content is empty, and the name travels only as sentName.
    return subject(MessageKind::File, attachment ? message.content : QString(), message.text);
}

// One bubble kind's part in fillRow and subjectOf. Both function pointers are called without a
// check, so each row must set both; noText serves the pictures, which have no text.
struct BubbleRow
{
    Bubble kind;
    bool named; // the sender's name above a peer's bubble
    void (*row)(TranscriptRow &row);
    bubblemenu::Subject (*subject)(const BubbleSpec &message);
};

// In Kind's order of the bubbles. Voice and call pills show no name above them. Skipped rows and
// tips are no bubbles.
constexpr std::array<BubbleRow, BubbleSpec::kBubbleKindCount> kBubbleRows = {{
    {Bubble::Text, true, textRow, textSubject},
    {Bubble::Emoji, true, emojiRow, textSubject},
    {Bubble::LocalImage, true, noText, pictureSubject},
    {Bubble::RemoteImage, true, noText, pictureSubject},
    {Bubble::Voice, false, voiceRow, voiceSubject},
    {Bubble::CallRecord, false, callRow, callSubject},
    {Bubble::Chain, true, chainRow, chainSubject},
    {Bubble::Checkin, true, checkinRow, checkinSubject},
    {Bubble::File, true, fileRow, fileSubject},
}};

// The bubble kinds are consecutive values starting at Text, so row i must hold Text + i: row 2 is
// LocalImage. bubbleRowOf searches by kind, so what this protects against is a missing or doubled
// row.
constexpr bool inBubbleOrder()
{
    for (std::size_t i = 0; i < kBubbleRows.size(); ++i) {
        if (std::size_t(kBubbleRows[i].kind) != std::size_t(Bubble::Text) + i)
            return false;
    }
    return true;
}
static_assert(inBubbleOrder(), "one row for each bubble kind, in its order");

const BubbleRow *bubbleRowOf(Bubble kind)
{
    for (const BubbleRow &row : kBubbleRows) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

} // namespace

BubbleSpec::Kind shapeOf(MessageKind kind)
{
    return kindRowOf(kind).shape;
}

// The placeholder check comes first and so applies to every kind; a skipped spec gets its kind and
// nothing else.
void fill(BubbleSpec &rowSpec, const MessageInfo &message, const PictureSource &pictures)
{
    if (messagekinds::isImagePlaceholderText(message.content)) {
        rowSpec.kind = Bubble::Skip;
        return;
    }
    const KindRow &row = kindRowOf(message.kind);
    // Has to precede the row's function: fillers such as fileBubble set no kind, and those that do
    // must have the last word.
    rowSpec.kind = row.shape;
    row.fill(rowSpec, message, pictures);
}

void fillRow(TranscriptRow &row)
{
    const BubbleRow *bubbleRow = bubbleRowOf(row.message.kind);
    if (!bubbleRow)
        return;
    // Own rows and the pills leave shownSender as they found it.
    if (!row.message.isSelf && bubbleRow->named)
        row.shownSender = transcriptlimits::cappedName(row.message.senderName);
    bubbleRow->row(row);
}

bubblemenu::Subject subjectOf(const BubbleSpec &message)
{
    const BubbleRow *bubbleRow = bubbleRowOf(message.kind);
    // The default subject has the kind Tip and no content.
    return bubbleRow ? bubbleRow->subject(message) : bubblemenu::Subject();
}

} // namespace bubblekinds
