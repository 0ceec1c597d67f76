#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

// What a conversation row shows of a message: its preview text and whether it mentions the user.
// Pure functions; GUI thread.

// "[图片]", "[语音]", "[视频]", "[文件]" for those SDK message types; empty for the others.
QString typePreview(int sdkMessageType);
// A message's preview by its kind: placeholders for media, the card text for chains and
// check-ins, else its content.
QString messagePreview(const MessageInfo &message);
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
