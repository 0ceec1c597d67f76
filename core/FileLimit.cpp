/*
 * The size test is strict: 20971520 bytes may still go, 20971521 may not, and a failed message's
 * size is read from its content.
 */
#include "core/FileLimit.h"

#include "core/MessageKind.h"
#include "core/Records.h"

namespace filelimit {

bool tooLarge(qint64 bytes)
{
    return bytes > kMaxSentFileBytes;
}

QString tooLargeText()
{
    return QStringLiteral("文件超过20MB，无法发送");
}

bool neverSent(const MessageInfo &message)
{
    return message.isSelf && message.status == msgstatus::kFailed &&
           messagekind::is(message, MessageKind::File) &&
           tooLarge(messagekind::fileSize(message.content));
}

} // namespace filelimit
