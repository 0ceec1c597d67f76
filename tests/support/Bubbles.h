#pragma once

#include "chatview/BubbleSpec.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// RowSpecs for the transcript's message rows, as the tests write them: the message id, side and
// time first, then what the row shows; a peer's sender name is shown above the bubble. Tips come
// from bubblespec::tip and bubblespec::recallTip.
namespace testsupport::bubbles {

BubbleSpec text(const QString &msgId, bool isSelf, const QDateTime &time, const QString &content,
                const QString &senderName = QString(), const QJsonObject &reply = QJsonObject());
BubbleSpec chain(const QString &msgId, bool isSelf, const QDateTime &time, const QString &rawJson,
                 const QString &senderName = QString());
BubbleSpec checkin(const QString &msgId, bool isSelf, const QDateTime &time, const QString &rawJson,
                   const QString &senderName = QString());
BubbleSpec localImage(const QString &msgId, bool isSelf, const QDateTime &time,
                      const QString &filePath, const QString &senderName = QString());
BubbleSpec remoteImage(const QString &msgId, bool isSelf, const QDateTime &time, const QString &url,
                       const QString &senderName = QString());
// duration as the IM layer gives it: seconds, or milliseconds above 360.
BubbleSpec voice(const QString &msgId, bool isSelf, const QDateTime &time, const QString &source,
                 int duration, const QString &senderName = QString());
BubbleSpec callRecord(const QString &msgId, bool isSelf, const QDateTime &time, bool isVideo,
                      int status, int seconds, const QString &senderName = QString());

} // namespace testsupport::bubbles
