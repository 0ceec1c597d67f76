/*
 * Turns IM messages into the program's own message records and back again, and writes own records
 * to JSON and reads them back. Incoming messages go through fillMessageInfoFromSDK, which settles
 * kind and content first and then reads the server extension in two layers: flat keys, then JSON
 * text nested under "serverExtension". Outgoing ones are built by outgoingMessage and
 * customOutgoing from a record; outgoingMessage writes both of those layers, so the keys on the
 * two sides have to stay in step. The functions share no state: each works on its arguments alone,
 * and the fill functions change the MessageInfo or IMMessage they are handed.
 */
#include "im/MessageConvert.h"

#include "core/AppText.h"
#include "core/MessageKind.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Types.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <json/writer.h>

namespace {

using apptext::text;

// A key of a peer's attachment that names a place on some machine: the sender's, never one to
// look at on this one.
bool namesALocalPlace(const QString &key, const QJsonValue &value)
{
    const QString name = key.toLower();
    return name.contains(QLatin1String("path")) || name.contains(QLatin1String("local")) ||
           value.toString().startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

// Drops the matching keys from the top level of a JSON attachment and keeps the rest.
QString withoutLocalPlaces(const QString &attach)
{
    QJsonObject attachment = QJsonDocument::fromJson(attach.toUtf8()).object();
    bool removed = false;
    // keys() hands back a list of its own, so removing entries does not disturb the loop.
    for (const QString &key : attachment.keys()) {
        if (namesALocalPlace(key, attachment.value(key))) {
            attachment.remove(key);
            removed = true;
        }
    }
    // An attachment that lost nothing goes back as the very text that came: writing it out again
    // would reorder its keys and change its spacing.
    return removed ? QString::fromUtf8(QJsonDocument(attachment).toJson(QJsonDocument::Compact))
                   : attach;
}

// The IM layer's own copy of a picture or clip; else what came with it: an attachment, or an
// address. Anything else the sender wrote there is no file of this machine.
QString mediaContent(const nim::IMMessage &msg)
{
    // The IM layer's path counts only while a file is really there; a path whose file is missing
    // falls through to the attachment.
    const QString path = text(msg.local_res_path);
    if (!path.isEmpty() && QFileInfo::exists(path))
        return path;
    const QString attach = text(msg.msg_attach);
    if (QJsonDocument::fromJson(attach.toUtf8()).isObject())
        return withoutLocalPlaces(attach);
    const QUrl address(attach);
    // Only http and https addresses pass. A bare path such as "C:/a.png" or a "file:" address ends
    // as empty content.
    const bool web = address.isValid() && (address.scheme() == QLatin1String("http") ||
                                           address.scheme() == QLatin1String("https"));
    return web ? attach : QString();
}

// Gives the kind and content that the SDK's message type suggests. Both start as plain text with
// the body, so a branch that cannot parse its attachment, or a type without a branch, still leaves
// something readable.
void fillKindAndContent(const nim::IMMessage &msg, const QString &body, MessageInfo &info)
{
    info.kind = MessageKind::Text;
    info.content = body;
    switch (msg.msg_type) {
    case nim::kMessageTypeImage:
        info.kind = MessageKind::Image;
        info.content = mediaContent(msg);
        break;
    case nim::kMessageTypeAudio: {
        info.kind = MessageKind::Audio;
        info.content = mediaContent(msg);
        nim::IMAudio audio;
        // When the attachment does not parse, the duration keeps the value the caller's record
        // came with.
        if (nim::Talk::ParseAudioMessageAttach(msg, audio))
            info.duration = audio.duration;
        break;
    }
    case nim::kMessageTypeLocation: {
        info.kind = MessageKind::Location;
        nim::IMLocation location;
        if (nim::Talk::ParseLocationMessageAttach(msg, location)) {
            // Six decimals, fixed notation: latitude 39.9, longitude 116.4 and title "Gate" become
            // "39.900000,116.400000,Gate". The title is filled in last, so a "%1" inside it stays
            // as written; it may hold commas itself, so only the first two separate fields.
            info.content = QStringLiteral("%1,%2,%3")
                               .arg(location.latitude, 0, 'f', 6)
                               .arg(location.longitude, 0, 'f', 6)
                               .arg(text(location.title));
        }
        break;
    }
    case nim::kMessageTypeFile: {
        info.kind = MessageKind::File;
        nim::IMFile file;
        nim::Talk::ParseFileMessageAttach(msg, file);
        // A file that can be downloaded keeps its name, size and address, nothing else the
        // sender put with it.
        const QString attachment = messagekind::travellingAttachment(text(msg.msg_attach));
        // Three steps down: the trimmed attachment, else the bare file name, else the body set at
        // the top.
        if (!attachment.isEmpty())
            info.content = attachment;
        else if (!file.name.empty())
            info.content = text(file.name);
        break;
    }
    case nim::kMessageTypeTips:
        info.kind = MessageKind::Tip;
        break;
    case nim::kMessageTypeCustom:
        break; // by the payload, below
    default:
        break; // text, video, notification and unknown types: the body as text
    }
}

// Replaces the kind and content that fillKindAndContent left for a custom message. A payload
// recognised as a card keeps its whole attachment as content, since the card is drawn from it;
// Text here means that no card kind was recognised.
void fillCustomPayload(const nim::IMMessage &msg, const QString &body, MessageInfo &info)
{
    const QString attach = text(msg.msg_attach);
    info.kind = messagekind::ofCustomPayload(attach);
    if (info.kind != MessageKind::Text) {
        info.content = attach;
        return;
    }
    // A payload that is not a JSON object gives an empty type and so falls to the body.
    const QJsonDocument doc = QJsonDocument::fromJson(attach.toUtf8());
    const QString type =
        doc.isObject() ? doc.object().value(QLatin1String("type")).toString() : QString();
    if (type == QLatin1String("game")) {
        // The word "dice" is looked for anywhere in the payload, whatever its case; every other
        // game gets the second label.
        info.content = attach.toLower().contains(QLatin1String("dice")) ? QStringLiteral("[骰子]")
                                                                        : QStringLiteral("[猜拳]");
    } else {
        info.content = body;
    }
}

// Reads the outer layer. The caller has checked that `ext` is an object. A missing key reads as a
// null value, and each type is tested before it is converted because jsoncpp throws when asked for
// an object or array as a string.
void fillFlatExtension(const Json::Value &ext, MessageInfo &info)
{
    const Json::Value &effect = ext["effect"];
    if (effect.isString())
        info.effect = text(effect.asString());
    const Json::Value &reply = ext["reply"];
    if (reply.isObject()) {
        if (reply["msgId"].isString())
            info.replyId = text(reply["msgId"].asString());
        // "id" is the second choice: it is read only when "msgId" was missing, empty or no string.
        if (info.replyId.isEmpty() && reply["id"].isString())
            info.replyId = text(reply["id"].asString());
        if (reply["from"].isString())
            info.replyFrom = text(reply["from"].asString());
        if (reply["content"].isString())
            info.replyContent = text(reply["content"].asString());
    }
    const Json::Value &mention = ext["mention"];
    if (mention.isArray()) {
        for (const Json::Value &entry : mention) {
            if (entry.isString())
                info.mentioned.append(text(entry.asString()));
        }
    }
    const Json::Value &mentionAll = ext["mentionAll"];
    if (mentionAll.isBool())
        info.isMentionAll = mentionAll.asBool();
}

// Fills only what the flat layer left blank, so it must run after fillFlatExtension; where both
// layers name an effect, the flat one stands.
void fillNestedExtension(const QJsonObject &nested, MessageInfo &info)
{
    if (info.effect.isEmpty())
        info.effect = nested.value(QLatin1String("effect")).toString();
    const QJsonValue replyValue = nested.value(QLatin1String("reply"));
    // The reply comes either as an object or as a string that itself holds JSON; both end as the
    // same object here.
    const QJsonObject reply = replyValue.isString()
                                  ? QJsonDocument::fromJson(replyValue.toString().toUtf8()).object()
                                  : replyValue.toObject();
    // The reply is taken as a whole, judged by its id: once the flat layer gave an id, no sender
    // or quoted text is mixed in from this one.
    if (!reply.isEmpty() && info.replyId.isEmpty()) {
        info.replyId = reply.value(QLatin1String("msgId")).toString();
        if (info.replyId.isEmpty())
            info.replyId = reply.value(QLatin1String("id")).toString();
        info.replyFrom = reply.value(QLatin1String("from")).toString();
        info.replyContent = reply.value(QLatin1String("content")).toString();
    }
    if (info.mentioned.isEmpty()) {
        for (const QJsonValue &entry : nested.value(QLatin1String("mention")).toArray()) {
            const QString id = entry.toString();
            if (!id.isEmpty())
                info.mentioned.append(id);
        }
    }
    // Either layer is enough to mark everyone as mentioned; a false here cannot undo a true from
    // the flat layer.
    if (!info.isMentionAll)
        info.isMentionAll = nested.value(QLatin1String("mentionAll")).toBool();
}

// A text of a record kept as JSON; empty when missing.
QString field(const QJsonObject &entry, const char *key)
{
    return entry.value(QLatin1String(key)).toString();
}

} // namespace

// Sent needs both an own message and a server id above zero; a peer's message is received whatever
// its id.
QString statusFromServer(const nim::IMMessage &msg, bool isSelf)
{
    return isSelf && msg.server_msg_id > 0 ? msgstatus::kSent : msgstatus::kReceived;
}

// For callers that hold only the SDK message: the body is decoded here and handed to the full
// conversion.
void fillMessageInfoFromSDK(const nim::IMMessage &msg, MessageInfo &info)
{
    fillMessageInfoFromSDK(msg, text(msg.msg_body), info);
}

// Takes the body already decoded, as the received-message notice delivers it. Fields that the
// message says nothing about are left as they are, so `info` should come in fresh.
void fillMessageInfoFromSDK(const nim::IMMessage &msg, const QString &body, MessageInfo &info)
{
    fillKindAndContent(msg, body, info);
    if (msg.msg_type == nim::kMessageTypeCustom)
        fillCustomPayload(msg, body, info);
    // Runs after both content steps because the final kind is decided from the finished content as
    // well as from the type's suggestion.
    info.kind = messagekind::decide(info.kind, info.content);

    const Json::Value &ext = msg.server_ext;
    if (!ext.isObject() || ext.empty())
        return;
    fillFlatExtension(ext, info);
    const Json::Value &nestedText = ext["serverExtension"];
    if (!nestedText.isString())
        return;
    // Text that does not parse gives a document that is no object, and the flat layer's values
    // stand alone.
    const QJsonDocument nested =
        QJsonDocument::fromJson(QByteArray::fromStdString(nestedText.asString()));
    if (nested.isObject())
        fillNestedExtension(nested.object(), info);
}

// Gives the extension as one text: the nested text untouched when there is one, else the whole
// outer object written as JSON. Empty when the message carries no extension.
QString serverExtensionText(const nim::IMMessage &msg)
{
    const Json::Value &ext = msg.server_ext;
    if (!ext.isObject() || ext.empty())
        return QString();
    const Json::Value &nested = ext["serverExtension"];
    if (nested.isString())
        return text(nested.asString());
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return text(Json::writeString(builder, ext));
}

// Goes by code points, not UTF-16 units, so digits outside the basic plane are judged whole.
// Decimal digits of other scripts pass as well as 0 to 9, and so does an empty text.
bool isDecimalDigits(const QString &text)
{
    for (const uint codePoint : text.toUcs4()) {
        if (QChar::category(char32_t(codePoint)) != QChar::Number_DecimalDigit)
            return false;
    }
    return true;
}

// Copies the message with little interpretation: the kind follows the SDK type alone, without the
// payload and content checks of fillMessageInfoFromSDK. The team id comes from the caller.
IntranetRawMsg IntranetRawMsg::fromImMessage(const nim::IMMessage &msg, const QString &teamId)
{
    IntranetRawMsg raw;
    raw.fromAccid = text(msg.from_id);
    raw.clientMsgId = text(msg.client_msg_id);
    raw.serverMsgId = QString::number(msg.server_msg_id);
    raw.time = msg.time;
    switch (msg.msg_type) {
    case nim::kMessageTypeText:
        raw.kind = QStringLiteral("text");
        break;
    case nim::kMessageTypeImage:
        raw.kind = QStringLiteral("image");
        break;
    case nim::kMessageTypeAudio:
        raw.kind = QStringLiteral("audio");
        break;
    case nim::kMessageTypeVideo:
        raw.kind = QStringLiteral("video");
        break;
    case nim::kMessageTypeLocation:
        raw.kind = QStringLiteral("location");
        break;
    case nim::kMessageTypeNotification:
        raw.kind = QStringLiteral("notification");
        break;
    case nim::kMessageTypeFile:
        raw.kind = QStringLiteral("file");
        break;
    case nim::kMessageTypeTips:
        raw.kind = QStringLiteral("tips");
        break;
    // Types without a name above are labelled "custom" too, not only custom messages.
    default:
        raw.kind = QStringLiteral("custom");
        break;
    }
    raw.body = text(msg.msg_body);
    if (msg.msg_type == nim::kMessageTypeImage) {
        const QJsonObject attach =
            QJsonDocument::fromJson(QByteArray::fromStdString(msg.msg_attach)).object();
        raw.imageUrl = attach.value(QLatin1String("url")).toString();
        // An image whose attachment has no address, or only blanks, falls back to the path of the
        // local copy.
        if (raw.imageUrl.trimmed().isEmpty())
            raw.imageUrl = text(msg.local_res_path);
    }
    raw.serverExt = serverExtensionText(msg);
    raw.teamId = teamId;
    return raw;
}

// Without a reply id the result is an empty object, which outgoingMessage takes as "no reply";
// sender and quoted text alone do not make one.
QJsonObject replyObject(const MessageInfo &message)
{
    if (message.replyId.isEmpty())
        return QJsonObject();
    return {{QStringLiteral("msgId"), message.replyId},
            {QStringLiteral("from"), message.replyFrom},
            {QStringLiteral("content"), message.replyContent}};
}

// The keys are a stored format that recordFromObject reads back, so a key renamed here must be
// renamed there. Time is written as milliseconds in a string, the kind by its name. isSelf is not
// written.
QJsonObject recordObject(const MessageInfo &m)
{
    return {
        {QStringLiteral("id"), m.msgId},
        {QStringLiteral("session"), m.sessionId},
        {QStringLiteral("sender"), m.senderId},
        {QStringLiteral("receiver"), m.receiverId},
        {QStringLiteral("content"), m.content},
        {QStringLiteral("kind"), messagekind::name(m.kind)},
        {QStringLiteral("time"), QString::number(m.time.toMSecsSinceEpoch())},
        {QStringLiteral("status"), m.status},
        {QStringLiteral("duration"), m.duration},
        {QStringLiteral("effect"), m.effect},
        {QStringLiteral("replyId"), m.replyId},
        {QStringLiteral("replyFrom"), m.replyFrom},
        {QStringLiteral("replyContent"), m.replyContent},
        {QStringLiteral("mentioned"), QJsonArray::fromStringList(m.mentioned)},
        {QStringLiteral("mentionAll"), m.isMentionAll},
        {QStringLiteral("localPath"), m.localPath},
    };
}

// Reads what recordObject wrote. Missing keys give empty texts, zero or false instead of an error.
MessageInfo recordFromObject(const QJsonObject &entry)
{
    MessageInfo m;
    m.msgId = field(entry, "id");
    m.sessionId = field(entry, "session");
    m.senderId = field(entry, "sender");
    m.receiverId = field(entry, "receiver");
    m.content = field(entry, "content");
    m.kind = messagekind::decide(field(entry, "kind"), m.content);
    // Set without being read: the records kept this way are the user's own.
    m.isSelf = true;
    // A missing or unreadable time parses as 0 and becomes the start of 1970.
    m.time = QDateTime::fromMSecsSinceEpoch(field(entry, "time").toLongLong());
    m.status = field(entry, "status");
    m.duration = entry.value(QLatin1String("duration")).toInt();
    m.effect = field(entry, "effect");
    m.replyId = field(entry, "replyId");
    m.replyFrom = field(entry, "replyFrom");
    m.replyContent = field(entry, "replyContent");
    for (const QJsonValue &id : entry.value(QLatin1String("mentioned")).toArray())
        m.mentioned.append(id.toString());
    m.isMentionAll = entry.value(QLatin1String("mentionAll")).toBool();
    m.localPath = field(entry, "localPath");
    return m;
}

// The outgoing direction: an own record as the IM message that carries it.

namespace {

std::string sdkString(const QString &s)
{
    return s.toStdString();
}

const char kOwnUploadTag[] = "nim_default_im";

// Drops empty ids, so ["a", "", "b"] travels as ["a", "b"]; both extension layers use this same
// list.
QJsonArray nonEmpty(const QList<QString> &mentions)
{
    QJsonArray array;
    for (const QString &id : mentions) {
        if (!id.isEmpty())
            array.append(id);
    }
    return array;
}

// The message holds jsoncpp values while the nested layer is built with Qt, so the list is copied
// over element by element.
Json::Value jsonArray(const QJsonArray &array)
{
    Json::Value result(Json::arrayValue);
    for (const QJsonValue &v : array)
        result.append(sdkString(v.toString()));
    return result;
}

// Both layers of the server extension; a null value when there is nothing to carry.
Json::Value ownServerExtension(const QString &effect, const QJsonObject &reply,
                               const QList<QString> &mentions, bool mentionAll)
{
    // The null value is no object, so the reading side stops at its first check and looks for no
    // layers.
    if (effect.isEmpty() && reply.isEmpty() && mentions.isEmpty() && !mentionAll)
        return Json::Value();
    QJsonObject nested;
    Json::Value ext(Json::objectValue);
    if (!effect.isEmpty()) {
        nested.insert(QStringLiteral("effect"), effect);
        ext["effect"] = sdkString(effect);
    }
    if (!mentions.isEmpty()) {
        nested.insert(QStringLiteral("mention"), nonEmpty(mentions));
        ext["mention"] = jsonArray(nonEmpty(mentions));
    }
    if (mentionAll) {
        nested.insert(QStringLiteral("mentionAll"), true);
        ext["mentionAll"] = true;
    }
    if (!reply.isEmpty()) {
        nested.insert(QStringLiteral("reply"), reply);
        Json::Value flat(Json::objectValue);
        flat["msgId"] = sdkString(reply.value(QLatin1String("msgId")).toString());
        flat["from"] = sdkString(reply.value(QLatin1String("from")).toString());
        flat["content"] = sdkString(reply.value(QLatin1String("content")).toString());
        ext["reply"] = flat;
    }
    // The inner layer travels as compact JSON text, not as an object: readers here accept
    // "serverExtension" only as a string. With effect "x" the result is
    // {"effect":"x","serverExtension":"{\"effect\":\"x\"}"}.
    ext["serverExtension"] = QJsonDocument(nested).toJson(QJsonDocument::Compact).toStdString();
    return ext;
}

// Chooses the SDK type, body and attachment. A file without a local path may go by its address, a
// message with a local path goes as its media type, and everything else goes as text.
void fillSdkContent(nim::IMMessage &msg, const QString &content, MsgType type,
                    const QString &filePath, int seconds)
{
    msg.msg_type = nim::kMessageTypeText;
    // Only a file with no local path is looked at for an address; content without a usable
    // attachment leaves this empty and is sent as text below.
    const QString attachment = type == MsgType::File && filePath.isEmpty()
                                   ? messagekind::travellingAttachment(content)
                                   : QString();
    if (!attachment.isEmpty()) {
        // A file sent on by its address: the server passes the file on; nothing else of what
        // came with it travels.
        msg.msg_type = nim::kMessageTypeFile;
        msg.msg_body = sdkString(messagekind::fileName(attachment));
        msg.msg_attach = sdkString(attachment);
        return;
    }
    // With no file to upload the content itself is the message, whatever `type` says.
    if (filePath.isEmpty() || type == MsgType::Text) {
        msg.msg_body = sdkString(content);
        return;
    }
    switch (type) {
    case MsgType::Image: {
        nim::IMImage image;
        image.url = sdkString(filePath);
        image.upload_tag = kOwnUploadTag;
        msg.msg_type = nim::kMessageTypeImage;
        msg.msg_attach = nim::Talk::CreateImageAttach(image);
        msg.local_res_path = sdkString(filePath);
        break;
    }
    // Unlike images and voice clips, no attachment is built here: the file goes by its local path,
    // with its bare name as the body.
    case MsgType::File:
        msg.msg_type = nim::kMessageTypeFile;
        msg.msg_body = sdkString(QFileInfo(filePath).fileName());
        msg.local_res_path = sdkString(filePath);
        break;
    case MsgType::Audio: {
        nim::IMAudio audio;
        audio.url = sdkString(filePath);
        audio.upload_tag = kOwnUploadTag;
        audio.duration = seconds;
        msg.msg_type = nim::kMessageTypeAudio;
        msg.msg_attach = nim::Talk::CreateAudioAttach(audio);
        msg.local_res_path = sdkString(filePath);
        break;
    }
    // Other types that come with a path still go as text, the type set at the top.
    default:
        msg.msg_body = sdkString(content);
        break;
    }
}

// The addressing of a message the signed-in user sends.
nim::IMMessage addressed(const QString &clientId, const QString &from, const QString &to,
                         int toType)
{
    nim::IMMessage msg;
    msg.client_msg_id = sdkString(clientId);
    msg.from_id = sdkString(from);
    msg.to_accid = sdkString(to);
    msg.to_type = toType;
    return msg;
}

} // namespace

// The record supplies id, addressee, duration, time and extension values, while content, type,
// path and reply come separately, so what is sent may differ from what the record shows. The
// session id serves as the receiver, for a person or a team as `toType` says.
nim::IMMessage outgoingMessage(const MessageInfo &record, const QString &from, int toType,
                               const QString &content, MsgType type, const QString &filePath,
                               const QJsonObject &reply)
{
    nim::IMMessage msg = addressed(record.msgId, from, record.sessionId, toType);
    fillSdkContent(msg, content, type, filePath, record.duration);
    // The record's own time: a resend keeps its place, and the row names what the transcript ends
    // with.
    msg.time = record.time.toMSecsSinceEpoch();
    // The reply is the caller's object, not the record's own reply fields; replyObject builds one
    // from those.
    msg.server_ext =
        ownServerExtension(record.effect, reply, record.mentioned, record.isMentionAll);
    return msg;
}

// A card of the own record: its payload travels as the attachment, `displayText` as the body.
nim::IMMessage customOutgoing(const MessageInfo &record, int toType, const QString &displayText)
{
    // The sender is the record's own here, where outgoingMessage is told it. No server extension
    // is set, so an effect, reply or mention in the record does not travel with a card.
    nim::IMMessage msg = addressed(record.msgId, record.senderId, record.sessionId, toType);
    msg.time = record.time.toMSecsSinceEpoch();
    msg.msg_type = nim::kMessageTypeCustom;
    msg.msg_body = sdkString(displayText);
    msg.msg_attach = sdkString(record.content);
    return msg;
}
