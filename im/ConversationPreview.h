#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

#include <string>

namespace nim {
struct SessionData;
}

// What a conversation row shows of a message: its preview text and whether it mentions the user.
// Pure functions; GUI thread unless said.

// A row keeps no more of its last message than this many characters (code points): more than the
// list shows of it, so the row reads the same as from the whole text, and a text of megabytes is
// not held, compared and cut again for every merge.
constexpr int kRowPreviewChars = 256;

// "[图片]", "[语音]", "[视频]", "[文件]" for those SDK message types; empty for the others.
QString typePreview(int sdkMessageType);
// A message's preview by its kind: placeholders for media, the card text for chains and
// check-ins, else its content; at most kRowPreviewChars characters.
QString messagePreview(const MessageInfo &message);
// The first kRowPreviewChars characters of a UTF-8 text, decoding no more of it; any thread.
QString rowText(const std::string &utf8);
// The session as a row needs it, on any thread: its last message's text cut to kRowPreviewChars
// characters, so a text of megabytes is not copied on its way to the list.
nim::SessionData sessionForRow(const nim::SessionData &session);
// Tips, recall notices included.
bool isTipMessage(const MessageInfo &message);
// A message a row may show as its last: neither a tip nor an own file that never left.
bool previewsRow(const MessageInfo &message);
// The record a recalled message leaves in its place: kind "recall", the notice as its content.
bool isRecallNotice(const MessageInfo &message);
MessageInfo recallNoticeFor(const MessageInfo &recalled, const QString &notice);
// The preview of a chat whose last message was recalled: by the user, or by the peer
// `operatorNick` ("对方" when it is unknown).
QString recallPreview(bool own, const QString &operatorNick);
// The kinds a custom-message session can be previewed from: the custom payloads' and the text.
bool isCustomPreviewKind(MessageKind kind);
// Someone else's message that mentions the account (by id or mention-all); false for an empty
// account id.
bool mentionsAccount(const MessageInfo &message, const QString &accid);
// The mention test of the newest non-tip message in list order.
bool latestMessageMentions(const QList<MessageInfo> &messages, const QString &accid);
