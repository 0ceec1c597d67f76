#pragma once

#include <QString>
#include <QtGlobal>

// The largest file a message carries: the IM server's file store takes no more.
namespace filelimit {

constexpr qint64 kMaxSentFileBytes = 20 * 1024 * 1024;

// A file of that many bytes is not sent.
bool tooLarge(qint64 bytes);
// Why such a file was not sent, in the toast and on the failure mark.
QString tooLargeText();

} // namespace filelimit
