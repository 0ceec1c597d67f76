#include "core/FileLimit.h"

namespace filelimit {

bool tooLarge(qint64 bytes)
{
    return bytes > kMaxSentFileBytes;
}

QString tooLargeText()
{
    return QStringLiteral("文件超过20MB，无法发送");
}

} // namespace filelimit
