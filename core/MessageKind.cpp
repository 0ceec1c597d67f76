#include "core/MessageKind.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

namespace messagekind {

namespace {

const QString kCallRecordPrefix = QStringLiteral("[CALL_RECORD]");
constexpr qint64 kUnit = 1024;
// Counts past 2^53 lose their last digits as JSON numbers: no file is that large.
constexpr double kMaxExactCount = 9007199254740992.0;

QJsonObject objectOf(const QString &content)
{
    if (!content.startsWith(QLatin1Char('{')))
        return QJsonObject();
    return QJsonDocument::fromJson(content.toUtf8()).object();
}

bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

// A text that names something to download and save: an attachment or a web address. A local
// path in a message's text is the sender's words, never a file to copy from this machine.
bool namesAFile(const QString &content)
{
    return content.startsWith(QLatin1Char('{')) || isWebAddress(content);
}

// The last part of a name that came with a path.
QString lastPart(const QString &name)
{
    return name.mid(
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
}

QString fileLine(const QString &content)
{
    const QString name = lastPart(fileName(content));
    return name.isEmpty() ? QStringLiteral("[文件]") : QStringLiteral("[文件] ") + name;
}

QString fixed(const char *text)
{
    return QString::fromUtf8(text);
}

// What each kind is called, shows outside its bubble (the conversation row's preview), offers in
// its menu, and whether it travels as a custom message's payload. `mark` is the one-line text of
// a kind whose content is not shown; kinds without one compute it.
struct Row
{
    MessageKind kind;
    const char *name;
    const char *mark;
    QString (*text)(const QString &content);
    Menu (*menu)(const QString &content);
    bool customPayload;
};

Menu noMenu(const QString &)
{
    return {};
}

Menu textMenu(const QString &content)
{
    return {true, true, namesAFile(content)};
}

// A picture is forwarded from its local file.
Menu pictureMenu(const QString &content)
{
    return {false, QFileInfo(content).isFile(), true};
}

// A file is reachable by its attachment's address, or, the user's own, at its local path.
Menu fileMenu(const QString &content)
{
    const bool reachable =
        content.startsWith(QLatin1Char('{'))
            ? isWebAddress(objectOf(content).value(QLatin1String("url")).toString())
            : QFileInfo(content).isFile();
    return {false, reachable, reachable};
}

Menu mediaMenu(const QString &)
{
    return {false, false, true};
}

Menu cardMenu(const QString &)
{
    return {false, false, false};
}

QString asIs(const QString &content)
{
    return content;
}

// In MessageKind's order, one row per kind.
constexpr std::array<Row, kMessageKindCount> kRows = {{
    {MessageKind::Text, "text", nullptr, asIs, textMenu, false},
    {MessageKind::Image, "image", "[图片]", nullptr, pictureMenu, false},
    {MessageKind::File, "file", nullptr, fileLine, fileMenu, false},
    {MessageKind::Audio, "audio", "[语音]", nullptr, mediaMenu, false},
    {MessageKind::Video, "video", "[视频]", nullptr, mediaMenu, false},
    {MessageKind::Location, "location", nullptr, locationText, cardMenu, false},
    {MessageKind::Gift, "gift", nullptr, giftText, cardMenu, true},
    {MessageKind::Chain, "chain", nullptr, chainText, cardMenu, true},
    {MessageKind::Checkin, "checkin", "[打卡]", nullptr, cardMenu, true},
    {MessageKind::Tip, "tip", nullptr, asIs, noMenu, false},
    {MessageKind::Recall, "recall", nullptr, asIs, noMenu, false},
    {MessageKind::Call, "call", "[通话]", nullptr, noMenu, false},
}};

constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (std::size_t(kRows[i].kind) != i || !kRows[i].name)
            return false;
    }
    return true;
}
static_assert(inKindOrder(), "one row for each MessageKind, in its order");

const Row &rowOf(MessageKind kind)
{
    return kRows.at(std::size_t(kind));
}

} // namespace

QString name(MessageKind kind)
{
    return QLatin1String(rowOf(kind).name);
}

MessageKind fromName(const QString &name)
{
    for (const Row &row : kRows) {
        if (name == QLatin1String(row.name))
            return row.kind;
    }
    return MessageKind::Text;
}

MessageKind fromSendType(MsgType type)
{
    switch (type) {
    case MsgType::Text:
        return MessageKind::Text;
    case MsgType::Image:
        return MessageKind::Image;
    case MsgType::Audio:
        return MessageKind::Audio;
    default:
        return MessageKind::File;
    }
}

MessageKind ofText(const QString &content)
{
    CallRecord record;
    return parseCallRecord(content, record) ? MessageKind::Call : MessageKind::Text;
}

MessageKind decide(MessageKind named, const QString &content)
{
    // A call record travels as a text; a file or card named like one is still a file or card.
    if (named != MessageKind::Text && named != MessageKind::Tip)
        return named;
    CallRecord record;
    return parseCallRecord(content, record) ? MessageKind::Call : named;
}

MessageKind decide(const QString &name, const QString &content)
{
    return decide(fromName(name), content);
}

bool isCustomPayload(MessageKind kind)
{
    return rowOf(kind).customPayload;
}

MessageKind ofCustomPayload(const QString &payload)
{
    const QString type = objectOf(payload).value(QLatin1String("type")).toString();
    const MessageKind kind = fromName(type);
    return isCustomPayload(kind) ? kind : MessageKind::Text;
}

bool parseCallRecord(const QString &content, CallRecord &record)
{
    if (!content.startsWith(kCallRecordPrefix))
        return false;
    const QStringList fields = content.mid(kCallRecordPrefix.size()).split(QLatin1Char('|'));
    if (fields.size() < 2)
        return false;
    record.isVideo = fields[0] == QLatin1String("video");
    record.status = fields[1].toInt();
    record.seconds = fields.size() >= 3 ? fields[2].toInt() : 0;
    return true;
}

QString fileName(const QString &content)
{
    const QString name = objectOf(content).value(QLatin1String("name")).toString();
    return name.isEmpty() ? content : name;
}

qint64 fileSize(const QString &content)
{
    const QJsonValue size = objectOf(content).value(QLatin1String("size"));
    if (!size.isDouble())
        return -1;
    const double bytes = size.toDouble();
    return std::isfinite(bytes) && bytes >= 0 && bytes <= kMaxExactCount ? qint64(bytes) : -1;
}

QString sizeText(qint64 bytes)
{
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < kUnit)
        return QStringLiteral("%1 B").arg(std::max<qint64>(bytes, 0));
    double value = double(bytes);
    int unit = -1;
    // Rounded first: 1023.96 KB reads "1.0 MB", never "1024 KB".
    while (unit < 3 && std::round(value) >= double(kUnit)) {
        value /= double(kUnit);
        ++unit;
        if (value < 9.95) {
            QString number = QString::number(value, 'f', 1);
            if (number.endsWith(QLatin1String(".0")))
                number.chop(2);
            return number + QLatin1Char(' ') + QLatin1String(units[unit]);
        }
    }
    return QStringLiteral("%1 %2")
        .arg(std::round(value), 0, 'f', 0)
        .arg(QLatin1String(units[unit]));
}

QString ownFileContent(const QString &path)
{
    const QFileInfo file(path);
    QJsonObject attachment{{QStringLiteral("name"), file.fileName()}};
    if (file.isFile())
        attachment.insert(QStringLiteral("size"), double(file.size()));
    return QString::fromUtf8(QJsonDocument(attachment).toJson(QJsonDocument::Compact));
}

QString travellingAttachment(const QString &content)
{
    const QJsonObject given = objectOf(content);
    const QString url = given.value(QLatin1String("url")).toString();
    const QUrl address(url);
    if (!address.isValid() || !isWebAddress(url))
        return QString();
    QJsonObject attachment{{QStringLiteral("url"), url}};
    // A name, never the folders the sender put before it.
    const QString name = lastPart(given.value(QLatin1String("name")).toString());
    if (!name.isEmpty())
        attachment.insert(QStringLiteral("name"), name);
    const qint64 size = fileSize(content);
    if (size >= 0)
        attachment.insert(QStringLiteral("size"), double(size));
    return QString::fromUtf8(QJsonDocument(attachment).toJson(QJsonDocument::Compact));
}

QString ownFilePath(bool isSelf, const QString &localPath)
{
    return isSelf && !localPath.isEmpty() && QFileInfo(localPath).isFile() ? localPath : QString();
}

QString textOf(MessageKind kind, const QString &content)
{
    const Row &row = rowOf(kind == MessageKind::Text ? ofText(content) : kind);
    return row.mark ? fixed(row.mark) : row.text(content);
}

QString textOf(const MessageInfo &message)
{
    return textOf(of(message), message.content);
}

QString chainText(const QString &content)
{
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    // A card's menu hands on its summary, which reads as itself.
    if (!document.isObject() && content.startsWith(QStringLiteral("[接龙]")))
        return content;
    const QJsonObject payload = document.object();
    QString title = payload.value(QLatin1String("title")).toString();
    if (title.isEmpty())
        title = QStringLiteral("接龙");
    const int items = int(payload.value(QLatin1String("items")).toArray().size());
    return QStringLiteral("[接龙] %1（%2条）").arg(title).arg(items);
}

QString locationText(const QString &content)
{
    const QStringList fields = content.split(QLatin1Char(','));
    QString place;
    if (fields.size() > 2)
        place = fields.mid(2).join(QLatin1Char(','));
    if (place.isEmpty())
        place = QStringLiteral("位置信息");
    return QStringLiteral("\U0001F4CD ") + place;
}

QString giftText(const QString &content)
{
    const QJsonObject gift = QJsonDocument::fromJson(content.toUtf8()).object();
    QString icon = gift.value(QLatin1String("giftIcon")).toString();
    if (icon.isEmpty())
        icon = QStringLiteral("\U0001F381");
    const QJsonValue nameValue = gift.value(QLatin1String("giftName"));
    const QString giftName = nameValue.isString() ? nameValue.toString() : QStringLiteral("礼物");
    const QJsonValue countValue = gift.value(QLatin1String("count"));
    const int count = countValue.isDouble() ? countValue.toInt() : 1;
    const QJsonValue coinsValue = gift.value(QLatin1String("totalCoins"));
    const int coins = coinsValue.isDouble() ? coinsValue.toInt() : 0;
    return QStringLiteral("%1 %2 ×%3（价值 %4 金币）").arg(icon, giftName).arg(count).arg(coins);
}

QString callText()
{
    return fixed(rowOf(MessageKind::Call).mark);
}

Menu menuOf(MessageKind kind, const QString &content)
{
    return rowOf(kind).menu(content);
}

Forward forwardOf(MessageKind kind, const QString &content)
{
    if (!menuOf(kind, content).forward)
        return {};
    switch (kind) {
    case MessageKind::Image:
        return {MsgType::Image, QFileInfo(content).fileName(), content};
    case MessageKind::File:
        // The user's own file is sent again from its path; any other travels by its address,
        // with nothing of its attachment but the name, size and address.
        if (!content.startsWith(QLatin1Char('{')))
            return {MsgType::File, QFileInfo(content).fileName(), content};
        return {MsgType::File, travellingAttachment(content), QString()};
    default:
        return {MsgType::Text, content, QString()};
    }
}

} // namespace messagekind
