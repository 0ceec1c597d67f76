/*
 * Turns messages and SDK session rows into the short text a conversation row shows, and decides
 * which messages count for it. Text is cut to kRowPreviewChars, for the SDK's UTF-8 before it is
 * converted. A recall notice is itself a message of kind Recall, so isTipMessage covers it, and
 * previewsRow and latestMessageMentions pass over it.
 */
#include "im/ConversationPreview.h"

#include "core/FileLimit.h"
#include "core/MessageKind.h"
#include "core/ServerText.h"
#include "im/MessageConvert.h"
#include "platform/nim/Types.h"

QString typePreview(int sdkMessageType)
{
    switch (sdkMessageType) {
    case nim::kMessageTypeImage:
        return messagekind::textOf(MessageKind::Image, QString());
    case nim::kMessageTypeAudio:
        return messagekind::textOf(MessageKind::Audio, QString());
    case nim::kMessageTypeVideo:
        return messagekind::textOf(MessageKind::Video, QString());
    case nim::kMessageTypeFile:
        return messagekind::textOf(MessageKind::File, QString());
    // Types not listed give an empty string, so a caller must be ready for one.
    default:
        return QString();
    }
}

QString messagePreview(const MessageInfo &message)
{
    return servertext::firstChars(messagekind::textOf(message), kRowPreviewChars);
}

namespace {

// The bytes of the first kRowPreviewChars code points of a UTF-8 text: each starts with a byte
// that is not a continuation byte.
size_t rowBytes(const std::string &text)
{
    size_t end = 0;
    for (int kept = 0; end < text.size(); ++end) {
        // kept goes up only at a byte that starts a character, so the cut never falls inside one.
        // With a limit of 2, the bytes 61 C3 A9 62 stop at end 3.
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && kept++ == kRowPreviewChars)
            break;
    }
    return end;
}

} // namespace

QString rowText(const std::string &utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(rowBytes(utf8)));
}

// Only the fields assigned here carry over; the others stay as a new SessionData has them, so code
// given the row must not rely on them.
nim::SessionData sessionForRow(const nim::SessionData &session)
{
    const std::string &text = session.msg_content;
    const size_t end = rowBytes(text);
    nim::SessionData row;
    row.id = session.id;
    row.type = session.type;
    row.unread_count = session.unread_count;
    row.msg_timetag = session.msg_timetag;
    row.msg_type = session.msg_type;
    row.msg_content.assign(text, 0, end);
    row.stick_top = session.stick_top;
    row.mute = session.mute;
    return row;
}

QString recallPreview(bool own, const QString &operatorNick)
{
    if (own)
        return QStringLiteral("你撤回了一条消息");
    return (operatorNick.isEmpty() ? QStringLiteral("对方") : operatorNick) +
           QStringLiteral("撤回了一条消息");
}

bool isTipMessage(const MessageInfo &message)
{
    return messagekind::is(message, MessageKind::Tip) || isRecallNotice(message);
}

bool previewsRow(const MessageInfo &message)
{
    return !isTipMessage(message) && !filelimit::neverSent(message);
}

bool isRecallNotice(const MessageInfo &message)
{
    return messagekind::is(message, MessageKind::Recall);
}

// The notice takes over the recalled message's id, conversation, sides and time, but not its text.
MessageInfo recallNoticeFor(const MessageInfo &recalled, const QString &notice)
{
    MessageInfo kept;
    kept.msgId = recalled.msgId;
    kept.sessionId = recalled.sessionId;
    kept.senderId = recalled.senderId;
    kept.receiverId = recalled.receiverId;
    kept.isSelf = recalled.isSelf;
    kept.time = recalled.time;
    kept.status = msgstatus::kReceived;
    kept.kind = MessageKind::Recall;
    kept.content = notice;
    return kept;
}

bool isCustomPreviewKind(MessageKind kind)
{
    // A custom message whose payload names no such kind reads as the text it carries.
    return messagekind::isCustomPayload(kind) || kind == MessageKind::Text;
}

bool mentionsAccount(const MessageInfo &message, const QString &accid)
{
    // An empty accid gives false even when the message mentions everyone.
    if (message.isSelf || accid.isEmpty())
        return false;
    return message.isMentionAll || message.mentioned.contains(accid);
}

// Walks from the back, so the list must run from oldest to newest. The first message that is no
// tip decides: a mention followed by an ordinary message gives false.
bool latestMessageMentions(const QList<MessageInfo> &messages, const QString &accid)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!isTipMessage(*it))
            return mentionsAccount(*it, accid);
    }
    return false;
}
