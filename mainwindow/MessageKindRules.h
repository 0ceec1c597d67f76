/*
 * Forwards to messagekinds so that the page and the transcript follow the same rules. Nothing is
 * decided here, so a change of behaviour belongs in messagekinds.
 */
#pragma once

#include "chatview/MessageKinds.h"

// The chat page's names for the message-kind rules of the transcript (chatview/MessageKinds.h).
namespace kindrules {

using Bubble = messagekinds::Kind;

inline Bubble bubbleFor(const QString &kind, const QString &content)
{
    return messagekinds::kindOf(kind, content);
}

using messagekinds::extractMediaUrl;
using messagekinds::formatGiftText;
using messagekinds::formatLocationText;
using messagekinds::isImagePlaceholderText;
using messagekinds::parseCallRecordText;
using messagekinds::voiceDuration;

// A using-declaration cannot rename a function, hence a wrapper here and below.
inline QString historyImageName(const QString &content)
{
    return messagekinds::pictureFileName(content);
}

inline QStringList historyImageCandidates(const QString &content, const QString &tempDir,
                                          const QString &homeDir, const QString &appDir)
{
    return messagekinds::pictureCandidates(content, tempDir, homeDir, appDir);
}

} // namespace kindrules
