#pragma once

#include "core/Records.h"

#include <QString>
#include <QStringList>

// What the transcript reads from a message's content: placeholder texts, media addresses, call
// records, the texts of the kinds shown as plain text, where pictures are looked for. Pure
// functions, the same for stored and live messages; which bubble a kind draws is its row in
// bubblekinds.
namespace messagekinds {

// A text that only stands in for a picture drawn on its own ("[图片]", "图片消息" ...): its row
// is not drawn, whatever the message's kind.
bool isImagePlaceholderText(const QString &text);
QString extractMediaUrl(const QString &content);
bool parseCallRecordText(const QString &content, bool &isVideo, int &status, int &duration);
bool isCallRecordText(const QString &content);
// What a one-line preview (conversation row, notification, search hit) shows of a call record.
QString callRecordPreview();
QString formatLocationText(const QString &content);
QString formatGiftText(const QString &content);
// The size of a file as the transcript shows it (messagekind::sizeText).
QString fileSizeText(qint64 bytes);

// The file name a received picture is looked for under, and the paths tried in order: the
// message's kept copies in the account's picture folder (picturecopies::candidates), the content
// itself, then that name in the temporary folder, in ~/.nim, in ~/.nim/res and in the program's
// folder.
QString pictureFileName(const QString &content);
QStringList pictureCandidates(const QString &content, const QString &msgId,
                              const QString &pictureFolder, const QString &tempDir,
                              const QString &homeDir, const QString &appDir);
// The paths tried for a picture another account sent: its kept copies, then its file name inside
// the picture folder; nothing outside that folder. Empty without a folder.
QStringList peerPictureCandidates(const QString &content, const QString &msgId,
                                  const QString &pictureFolder);

// A voice clip is never drawn shorter than one second.
int voiceDuration(int stored);

} // namespace messagekinds
