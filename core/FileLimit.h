#pragma once

#include <QString>
#include <QtGlobal>

struct MessageInfo;

// The largest file a message carries: the IM server's file store takes no more.
namespace filelimit {

constexpr qint64 kMaxSentFileBytes = 20 * 1024 * 1024;

// A file of that many bytes is not sent.
bool tooLarge(qint64 bytes);
// Why such a file was not sent, in the toast and on the failure mark.
QString tooLargeText();
// The user's own file that failed for its size: it never left this machine, and no resend
// takes it.
bool neverSent(const MessageInfo &message);

} // namespace filelimit
