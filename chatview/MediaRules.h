#pragma once

#include <QString>

class QLabel;

// Texts and sizes of the voice and call-record pills, decided without widgets.
namespace voicepill {

constexpr int kMinWidth = 80;
constexpr int kBaseWidth = 60;
constexpr int kWidthPerSecond = 4;
constexpr int kHeight = 36;
constexpr int kMillisecondsAbove = 360; // a longer duration is taken as milliseconds
constexpr QLatin1String kDefaultExt("aac");

// Seconds from a duration in seconds, or in milliseconds when above kMillisecondsAbove.
int secondsOf(int duration);
// max(kMinWidth, kBaseWidth + kWidthPerSecond × seconds), no upper bound.
int width(int seconds);
// The seconds and a double-quote mark, at least 1.
QString lengthText(int seconds);

// A voice to play: a local path, or the attachment JSON of a received voice ("url", "ext").
struct Source
{
    bool isAttachment = false;
    QString path; // local
    QString url;  // attachment
    QString ext;  // attachment; kDefaultExt when absent or not plain letters and digits
};
Source parseSource(const QString &source);

// voiceCacheDir() + "/" + the URL's digest + "." + ext
QString cacheFile(const QString &url, const QString &ext);

} // namespace voicepill

namespace callpill {

// The pill's text: "通话时长 " and the duration for a connected call (status 1), else what
// happened, worded for the side that owns the record.
QString statusText(int status, int duration, bool isSelf);
// "mm:ss" below an hour, else "hh:mm:ss"; every number at least two digits, negative as 0.
QString durationText(int seconds);
// "icon_video.png" or "icon_phone.png"
QString iconFileName(bool isVideo);
// Shows the icon file scaled into the label, or the emoji of the call's kind when it does not
// load.
void fillIcon(QLabel *label, bool isVideo, const QString &iconFile);

} // namespace callpill
