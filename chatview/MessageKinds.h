#pragma once

#include "core/Records.h"

#include <QString>
#include <QStringList>

// How a message's kind (core/MessageKind.h) and content choose its row in the transcript, and
// the texts of the kinds shown as plain text. Pure functions, the same for stored and live
// messages.
namespace messagekinds {

enum class Kind {
    CallRecord,   // a call record, whatever the kind
    Skip,         // a text that only stands in for an image: not drawn
    Image,        // a picture: a local file when one loads, else its URL, else a fallback text
    File,         // a file card with its name and size
    LocationText, // formatLocationText
    GiftText,     // formatGiftText
    Chain,        // a chain card
    Checkin,      // a check-in card
    Voice,        // a voice clip
    Tip,          // a tip line
    Text,         // a text bubble, with the message's reply quote
};

// The first that applies: a call record text (whatever the kind), an image placeholder text
// (whatever the kind), then the kind's shape (bubblekinds::shapeOf); an unknown kind is a text.
Kind kindOf(const QString &kind, const QString &content);
Kind kindOf(const MessageInfo &message);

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
