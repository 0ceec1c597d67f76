/*
 * Reads message content, which may be plain text, a path, an address or a JSON object, and derives
 * texts, media addresses and picture paths from it. No state is kept between calls.
 * pictureFileName supplies the name that both candidate lists add to their folders; whether the
 * listed paths exist is not tested here, so the caller has to try them in order. Texts for calls,
 * places, gifts and sizes come from messagekind.
 */
#include "chatview/MessageKinds.h"

#include "core/MessageKind.h"
#include "core/PictureCopies.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace messagekinds {

namespace {

// Longer than any placeholder with blanks around it.
constexpr qsizetype kLongestShortText = 256;

// Broken JSON, or a root that is not an object, gives an empty object, so looking up a string in
// it yields an empty one.
QJsonObject objectOf(const QString &content)
{
    return QJsonDocument::fromJson(content.toUtf8()).object();
}

} // namespace

bool isImagePlaceholderText(const QString &text)
{
    static const QStringList placeholders = {
        QStringLiteral("[图片]"),
        QStringLiteral("图片消息"),
        QStringLiteral("\U0001F5BC\uFE0F [图片]"),
        QStringLiteral("\U0001F5BC [图片]"),
        QStringLiteral("\U0001F5BC\uFE0F 图片消息"),
        QStringLiteral("\U0001F5BC 图片消息"),
    };
    // A placeholder is a few characters: a long text is not trimmed (copied) to find out.
    if (text.size() > kLongestShortText)
        return false;
    // The whole trimmed text has to match: " [图片] " does, "see [图片]" does not.
    return placeholders.contains(text.trimmed());
}

// Takes content that is an address itself or a JSON object with one under url.
// {"url":"/tmp/a.jpg"} gives an empty string, and so does an address with a blank before it.
QString extractMediaUrl(const QString &content)
{
    if (content.startsWith(QLatin1String("http://")) ||
        content.startsWith(QLatin1String("https://")))
        return content;
    if (content.startsWith(QLatin1Char('{'))) {
        const QString url = objectOf(content).value(QLatin1String("url")).toString();
        if (url.startsWith(QLatin1String("http")))
            return url;
    }
    return QString();
}

bool parseCallRecordText(const QString &content, bool &isVideo, int &status, int &duration)
{
    // Parsed into a local record first, so on failure the caller's variables keep their values.
    messagekind::CallRecord record;
    if (!messagekind::parseCallRecord(content, record))
        return false;
    isVideo = record.isVideo;
    status = record.status;
    duration = record.seconds;
    return true;
}

bool isCallRecordText(const QString &content)
{
    bool isVideo = false;
    int status = 0;
    int duration = 0;
    return parseCallRecordText(content, isVideo, status, duration);
}

// Takes no content, so the preview cannot tell a video call from a voice call or show its length.
QString callRecordPreview()
{
    return messagekind::callText();
}

QString formatLocationText(const QString &content)
{
    return messagekind::locationText(content);
}

QString formatGiftText(const QString &content)
{
    return messagekind::giftText(content);
}

QString fileSizeText(qint64 bytes)
{
    return messagekind::sizeText(bytes);
}

QString pictureFileName(const QString &content)
{
    QString name = content;
    if (content.startsWith(QLatin1Char('{'))) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) {
            // The first key present wins, even with an empty value: file, then name, then md5 with
            // .jpg added, so {"md5":"ab12"} gives ab12.jpg. With none of them, or with broken
            // JSON, the content itself stays the name.
            const QJsonObject object = doc.object();
            if (object.contains(QLatin1String("file")))
                name = object.value(QLatin1String("file")).toString();
            else if (object.contains(QLatin1String("name")))
                name = object.value(QLatin1String("name")).toString();
            else if (object.contains(QLatin1String("md5")))
                name = object.value(QLatin1String("md5")).toString() + QLatin1String(".jpg");
        }
    }
    // Cuts a path down to its last part: /x/y/cat.png becomes cat.png.
    const QString last = QFileInfo(name).fileName();
    return last.isEmpty() ? name : last;
}

QStringList pictureCandidates(const QString &content, const QString &msgId,
                              const QString &pictureFolder, const QString &tempDir,
                              const QString &homeDir, const QString &appDir)
{
    const QString name = pictureFileName(content);
    return picturecopies::candidates(pictureFolder, msgId) +
           QStringList{
               content, tempDir + QLatin1Char('/') + name, homeDir + QLatin1String("/.nim/") + name,
               homeDir + QLatin1String("/.nim/res/") + name, appDir + QLatin1Char('/') + name};
}

QStringList peerPictureCandidates(const QString &content, const QString &msgId,
                                  const QString &pictureFolder)
{
    // An empty folder would turn the last path into one at the root, such as /cat.png.
    if (pictureFolder.isEmpty())
        return QStringList();
    QStringList paths = picturecopies::candidates(pictureFolder, msgId);
    const QString name = pictureFileName(content);
    if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
        paths << pictureFolder + QLatin1Char('/') + name;
    return paths;
}

// A stored length of 0 or -3 becomes 1; 5 stays 5.
int voiceDuration(int stored)
{
    return stored > 0 ? stored : 1;
}

} // namespace messagekinds
