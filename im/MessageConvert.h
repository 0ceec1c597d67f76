#pragma once

#include "core/Records.h"

#include <QJsonObject>
#include <QString>

namespace nim {
struct IMMessage;
}

// Conversions between IM messages and our records, and the formats of our own that ride inside
// IM messages. Pure functions; GUI thread.

// Fills kind, content, duration, effect, reply fields, mentions and mention-all of info; the
// caller sets the rest and starts from a default record.
void fillMessageInfoFromSDK(const nim::IMMessage &msg, MessageInfo &info);
// The same with the body already decoded, `body` being msg.msg_body as text: a received text of
// megabytes is decoded on the IM layer's thread, not here.
void fillMessageInfoFromSDK(const nim::IMMessage &msg, const QString &body, MessageInfo &info);
// The status of a message the IM layer hands on, from its log or as it arrives: an own message
// the IM server numbered has reached it, so it is sent, not a peer's "received".
QString statusFromServer(const nim::IMMessage &msg, bool isSelf);
// The nested "serverExtension" text when there is one, else the whole extension as compact JSON;
// empty for an empty or missing extension.
QString serverExtensionText(const nim::IMMessage &msg);
// The quote a message carries, {"msgId", "from", "content"}; empty when it quotes none.
QJsonObject replyObject(const MessageInfo &message);
// True when every character is a decimal digit (ASCII or any script); true for an empty text.
bool isDecimalDigits(const QString &text);
// An own record as JSON, for a file of our own, and back: read back, a record is the user's own.
QJsonObject recordObject(const MessageInfo &message);
MessageInfo recordFromObject(const QJsonObject &object);
// The IM message that carries an own record (a text, picture, clip or file) from `from` to its
// conversation as `toType`: `content` is what the user sent, `filePath` the file that goes up
// with it; the record's time, effect and mentions and the `reply` it quotes travel along.
nim::IMMessage outgoingMessage(const MessageInfo &record, const QString &from, int toType,
                               const QString &content, MsgType type, const QString &filePath,
                               const QJsonObject &reply);
// A card of the own record: its payload travels as the attachment, `displayText` as the body.
nim::IMMessage customOutgoing(const MessageInfo &record, int toType, const QString &displayText);
