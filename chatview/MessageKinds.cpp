#include "chatview/MessageKinds.h"

#include "core/PictureCopies.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace messagekinds {

namespace {

// Longer than any placeholder with blanks around it.
constexpr qsizetype kLongestShortText = 256;

const QString kCallRecordPrefix = QStringLiteral("[CALL_RECORD]");
constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * 1024;

QJsonObject objectOf(const QString &content)
{
    return QJsonDocument::fromJson(content.toUtf8()).object();
}

int fieldNumber(const QString &field)
{
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok ? value : 0;
}

} // namespace

Kind kindOf(const QString &kind, const QString &content)
{
    if (isCallRecordText(content))
        return Kind::CallRecord;
    if (isImagePlaceholderText(content))
        return Kind::Skip;
    // Only an image message is looked at as a picture: a text naming a file stays a text.
    if (kind == QLatin1String("image"))
        return Kind::Image;
    if (kind == QLatin1String("file"))
        return Kind::FileText;
    if (kind == QLatin1String("location"))
        return Kind::LocationText;
    if (kind == QLatin1String("gift"))
        return Kind::GiftText;
    if (kind == QLatin1String("chain"))
        return Kind::Chain;
    if (kind == QLatin1String("checkin"))
        return Kind::Checkin;
    if (kind == QLatin1String("audio"))
        return Kind::Voice;
    if (kind == QLatin1String("tip") || kind == QLatin1String("recall"))
        return Kind::Tip;
    return Kind::Text;
}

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
    return placeholders.contains(text.trimmed());
}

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
    if (!content.startsWith(kCallRecordPrefix))
        return false;
    const QStringList fields = content.mid(kCallRecordPrefix.size()).split(QLatin1Char('|'));
    if (fields.size() < 2)
        return false;
    isVideo = fields[0] == QLatin1String("video");
    status = fieldNumber(fields[1]);
    duration = fields.size() >= 3 ? fieldNumber(fields[2]) : 0;
    return true;
}

bool isCallRecordText(const QString &content)
{
    bool isVideo = false;
    int status = 0;
    int duration = 0;
    return parseCallRecordText(content, isVideo, status, duration);
}

QString callRecordPreview()
{
    return QStringLiteral("[通话]");
}

QString formatLocationText(const QString &content)
{
    const QStringList fields = content.split(QLatin1Char(','));
    QString name;
    if (fields.size() > 2)
        name = fields.mid(2).join(QLatin1Char(','));
    if (name.isEmpty())
        name = QStringLiteral("位置信息");
    return QStringLiteral("\U0001F4CD ") + name;
}

QString formatGiftText(const QString &content)
{
    const QJsonObject gift = objectOf(content);
    QString icon = gift.value(QLatin1String("giftIcon")).toString();
    if (icon.isEmpty())
        icon = QStringLiteral("\U0001F381");
    const QJsonValue nameValue = gift.value(QLatin1String("giftName"));
    const QString name = nameValue.isString() ? nameValue.toString() : QStringLiteral("礼物");
    const QJsonValue countValue = gift.value(QLatin1String("count"));
    const int count = countValue.isDouble() ? countValue.toInt() : 1;
    const QJsonValue coinsValue = gift.value(QLatin1String("totalCoins"));
    const int coins = coinsValue.isDouble() ? coinsValue.toInt() : 0;
    return QStringLiteral("%1 %2 ×%3（价值 %4 金币）").arg(icon, name).arg(count).arg(coins);
}

QString fileName(const QString &content)
{
    if (!content.startsWith(QLatin1Char('{')))
        return content;
    const QString name = objectOf(content).value(QLatin1String("name")).toString();
    return name.isEmpty() ? content : name;
}

QString fileText(const QString &content)
{
    const QString text = QStringLiteral("\U0001F4CE ") + fileName(content);
    if (!content.startsWith(QLatin1Char('{')))
        return text;
    const QJsonValue size = objectOf(content).value(QLatin1String("size"));
    if (!size.isDouble() || size.toDouble() <= 0)
        return text;
    return text + QStringLiteral(" (%1)").arg(fileSizeText(qint64(size.toDouble())));
}

QString fileSizeText(qint64 bytes)
{
    if (bytes < kMiB)
        return QStringLiteral("%1 KB").arg(bytes / kKiB);
    return QStringLiteral("%1 MB").arg(bytes / kMiB);
}

QString pictureFileName(const QString &content)
{
    QString name = content;
    if (content.startsWith(QLatin1Char('{'))) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError) {
            const QJsonObject object = doc.object();
            if (object.contains(QLatin1String("file")))
                name = object.value(QLatin1String("file")).toString();
            else if (object.contains(QLatin1String("name")))
                name = object.value(QLatin1String("name")).toString();
            else if (object.contains(QLatin1String("md5")))
                name = object.value(QLatin1String("md5")).toString() + QLatin1String(".jpg");
        }
    }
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
    if (pictureFolder.isEmpty())
        return QStringList();
    QStringList paths = picturecopies::candidates(pictureFolder, msgId);
    const QString name = pictureFileName(content);
    if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."))
        paths << pictureFolder + QLatin1Char('/') + name;
    return paths;
}

int voiceDuration(int stored)
{
    return stored > 0 ? stored : 1;
}

} // namespace messagekinds
