#pragma once

#include <QString>
#include <QStringList>

// How a stored message is drawn, decided from its kind and content without widgets.
namespace kindrules {

enum class Bubble {
    CallRecord,   // a call record, whatever the kind
    Skip,         // a text that only stands in for an image: not drawn
    Image,        // a picture: a local file when one loads, else its URL, else a fallback text
    FileText,     // "📎 " and the content
    LocationText, // formatLocationText
    GiftText,     // formatGiftText
    Chain,        // a chain card
    Checkin,      // a check-in card, also recorded for the statistics
    Voice,        // a voice clip
    Tip,          // a tip line
    Text,         // a text bubble, with the message's reply quote
};

Bubble bubbleFor(const QString &kind, const QString &content);

bool isImagePlaceholderText(const QString &text);
QString extractMediaUrl(const QString &content);
bool parseCallRecordText(const QString &content, bool &isVideo, int &status, int &duration);
QString formatLocationText(const QString &content);
QString formatGiftText(const QString &content);

// The file name a stored image is looked for under, and the paths tried in order.
QString historyImageName(const QString &content);
QStringList historyImageCandidates(const QString &content, const QString &tempDir,
                                   const QString &homeDir, const QString &appDir);

// A voice clip is never drawn shorter than one second.
int voiceDuration(int stored);

} // namespace kindrules
