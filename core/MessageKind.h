#pragma once

#include "core/Records.h"

#include <QString>

// A message's kind (core/Records.h), decided where a record is made (im/MessageConvert.cpp from
// the IM layer, im/Messages_send.cpp for own sends, im/MessageStore.cpp when read back) and
// carried by the record from then on. Stored rows and the signals' `type` argument keep the
// kind's name; this unit is where the name and the enum meet, and holds the kind table.

namespace messagekind {

// "text", "image", "file", "audio", "video", "location", "gift", "chain", "checkin", "tip",
// "recall", "call"; any other text, the empty one included, reads as Text.
QString name(MessageKind kind);
MessageKind fromName(const QString &name);
// What a send of that type makes; any value other than text, image and audio is a file.
MessageKind fromSendType(MsgType type);
// A plain text is a call when it is a call record: "[CALL_RECORD]<audio|video>|<status>[|<s>]".
MessageKind ofText(const QString &content);
struct CallRecord
{
    bool isVideo = false;
    int status = 0;
    int seconds = 0;
};
// False for any other text; a field that is no number reads 0.
bool parseCallRecord(const QString &content, CallRecord &record);
// The kind a record is made with: the kind it came as, except that a text or tip holding a call
// record's text is a call. A kind read back by its name (a stored row, a signal's type) is
// decided the same way, an unknown name as a text.
MessageKind decide(MessageKind named, const QString &content);
MessageKind decide(const QString &name, const QString &content);
// The record's kind, as it was decided when the record was made.
inline MessageKind of(const MessageInfo &message)
{
    return message.kind;
}
inline bool is(const MessageInfo &message, MessageKind kind)
{
    return message.kind == kind;
}

// The kinds that travel as a custom message, their JSON payload's "type" naming the kind.
bool isCustomPayload(MessageKind kind);
// The kind a custom message's payload names; Text for a payload that is no JSON object or names
// no such kind (the message then reads as the text it carries).
MessageKind ofCustomPayload(const QString &payload);

// A file's content is its name, or its attachment (JSON with "name", "size" and, once the file is
// on the server, "url"). The file the user sent it from is kept apart (MessageInfo::localPath).
QString fileName(const QString &content);
// The size the attachment gives; -1 when it gives none, or no whole count of bytes in 0..2^53.
qint64 fileSize(const QString &content);
// Sizes as people read them: "11 B", "48 KB", "1.2 MB", "3 GB"; one decimal below ten, rounded.
QString sizeText(qint64 bytes);
// The own record of a file sent from `path`: its name and size, never the path.
QString ownFileContent(const QString &path);
// What a file travels with when it is sent on: its name, size and http(s) address, nothing else
// of what came with it. Empty when it has no such address.
QString travellingAttachment(const QString &content);
// The user's own picked file while it is still there; empty otherwise, and always for a
// message of someone else's.
QString ownFilePath(bool isSelf, const QString &localPath);

// The one-line text of a message outside its bubble: the conversation row, a search hit, a
// notification, a reply quote, a memo or summary, what a forward of it as text says. Media show
// their mark ("[图片]", "[文件] name" ...), cards their summary, calls "[通话]", texts themselves.
QString textOf(const MessageInfo &message);
QString textOf(MessageKind kind, const QString &content);

// The texts of the cards and the plain-text kinds.
QString chainText(const QString &content);
QString locationText(const QString &content);
QString giftText(const QString &content);
QString callText();

// What a bubble's menu offers for a kind.
struct Menu
{
    bool copy = false;    // its text to the clipboard
    bool forward = false; // sent again as the same kind
    bool saveAs = false;  // its file or picture saved
};
// `content` is what the bubble's menu holds (bubblemenu::subjectOf): a text, a picture's local
// file, a file's attachment or, for the user's own file, its local path. Only those last two are
// looked for on this machine: a text naming a local file offers no saving.
Menu menuOf(MessageKind kind, const QString &content);

// What forwarding sends: the kind that travels and its content; Text with an empty content when
// the message cannot be forwarded.
struct Forward
{
    MsgType type = MsgType::Text;
    QString content;  // the text, or the attachment of a file
    QString filePath; // the local file a picture is sent from
};
Forward forwardOf(MessageKind kind, const QString &content);

} // namespace messagekind
