/*
 * Converts room messages, queued sends and team cards between records and JSON, and trims message
 * lists by time. Each reader starts from a fresh record, rejects input whose identifying fields
 * are blank, and gives the remaining fields defaults, so a wrong JSON type there costs one field
 * and not the record. For optional strings a null QString means no value: the history and outbox
 * writers mostly store it as JSON null, while the wire writer leaves the key out. Calls share
 * nothing but one constant string.
 */
#include "lanroom/IntranetCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace {

const QString kText = QStringLiteral("text");

// Null, empty and whitespace-only text all count as blank. The trimmed copy serves the test alone,
// so callers keep the original spacing.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A string that is present, even when empty; JSON that is not a string reads as empty too.
QString presentString(const QJsonObject &object, QLatin1String key)
{
    // An absent key gives a null QString, so {} and {"text":""} stay distinguishable through
    // isNull().
    if (!object.contains(key))
        return QString();
    const QString value = object.value(key).toString();
    // toString() gives a null string for a number or an object, which would otherwise look like an
    // absent key.
    return value.isNull() ? QString(QLatin1String("")) : value;
}

// A string kept only when it is a JSON string with something besides white space.
QString nonBlankString(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    // The value is returned untrimmed: " hi " keeps its spaces, while "  " and the number 5 both
    // give a null string.
    return value.isString() && !isBlank(value.toString()) ? value.toString() : QString();
}

// A missing, non-string or blank kind becomes "text", so history and outbox records read back
// never have a blank kind.
QString kindOrText(const QJsonObject &object)
{
    const QString kind = object.value(QLatin1String("kind")).toString();
    return isBlank(kind) ? kText : kind;
}

// JSON null for a string without value.
QJsonValue nullable(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// False is expressed by leaving the key out; the readers restore it through toBool(false).
void insertIfTrue(QJsonObject &object, const QString &key, bool flag)
{
    if (flag)
        object.insert(key, true);
}

} // namespace

QString buildWireJson(const IntranetWireMsg &msg)
{
    QJsonObject object{
        {QStringLiteral("v"), msg.v},       {QStringLiteral("t"), msg.t},
        {QStringLiteral("guid"), msg.guid}, {QStringLiteral("from"), msg.from},
        {QStringLiteral("nick"), msg.nick}, {QStringLiteral("domain"), msg.domain},
        {QStringLiteral("ts"), msg.ts},
    };
    // A blank avatar is dropped, as the reader would ignore it anyway. The fields below are tested
    // for emptiness only, so a text made of spaces is still sent.
    if (!isBlank(msg.avatar))
        object.insert(QStringLiteral("avatar"), msg.avatar);
    if (!msg.kind.isEmpty())
        object.insert(QStringLiteral("kind"), msg.kind);
    if (!msg.text.isEmpty())
        object.insert(QStringLiteral("text"), msg.text);
    if (!msg.img.isEmpty())
        object.insert(QStringLiteral("img"), msg.img);
    insertIfTrue(object, QStringLiteral("anon"), msg.anon);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// When the text is no JSON object, out keeps its old content; when a required field is blank, out
// has already been reset and partly filled. Use it only after true.
bool parseWireJson(const QString &text, IntranetWireMsg &out)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    out = IntranetWireMsg();
    const QJsonValue version = object.value(QLatin1String("v"));
    // A whole number is taken as is; anything else counts as version 1. So 2 gives 2, while 2.5,
    // "2" and a missing key give 1.
    out.v = version.isDouble() ? version.toInt(1) : 1;
    out.t = object.value(QLatin1String("t")).toString();
    out.guid = object.value(QLatin1String("guid")).toString();
    out.from = object.value(QLatin1String("from")).toString();
    // A number in one of these fields also fails here, because toString() turns "guid":12 into an
    // empty string.
    if (isBlank(out.t) || isBlank(out.guid) || isBlank(out.from))
        return false;
    out.nick = object.value(QLatin1String("nick")).toString();
    out.domain = object.value(QLatin1String("domain")).toString();
    out.ts = object.value(QLatin1String("ts")).toDouble(0);
    out.avatar = nonBlankString(object, QLatin1String("avatar"));
    // Unlike the history and outbox readers, this leaves an absent kind null instead of falling
    // back to "text".
    out.kind = nonBlankString(object, QLatin1String("kind"));
    out.text = presentString(object, QLatin1String("text"));
    out.img = presentString(object, QLatin1String("img"));
    out.anon = object.value(QLatin1String("anon")).toBool(false);
    return true;
}

QJsonObject messageToJson(const IntranetMessage &message)
{
    QJsonObject object{
        {QStringLiteral("guid"), message.guid},
        {QStringLiteral("from"), message.from},
        {QStringLiteral("nick"), message.nick},
        {QStringLiteral("avatar"), nullable(message.avatar)},
        {QStringLiteral("kind"), message.kind},
        {QStringLiteral("text"), nullable(message.text)},
        {QStringLiteral("imageSource"), nullable(message.imageSource)},
        {QStringLiteral("ts"), message.ts},
        {QStringLiteral("mine"), message.mine},
        {QStringLiteral("status"), message.status},
        {QStringLiteral("domain"), message.domain},
    };
    insertIfTrue(object, QStringLiteral("anon"), message.anon);
    return object;
}

// The reset comes first, so a reused record carries nothing over from an earlier item, even when
// false is returned.
bool messageFromJson(const QJsonObject &object, IntranetMessage &out)
{
    out = IntranetMessage();
    out.guid = object.value(QLatin1String("guid")).toString();
    if (isBlank(out.guid))
        return false;
    out.from = object.value(QLatin1String("from")).toString();
    out.nick = object.value(QLatin1String("nick")).toString();
    out.avatar = nonBlankString(object, QLatin1String("avatar"));
    out.kind = kindOrText(object);
    out.text = nonBlankString(object, QLatin1String("text"));
    out.imageSource = nonBlankString(object, QLatin1String("imageSource"));
    out.ts = object.value(QLatin1String("ts")).toDouble(0);
    out.mine = object.value(QLatin1String("mine")).toBool(false);
    const QString status = object.value(QLatin1String("status")).toString();
    // A blank or missing status leaves the default that the fresh record came with.
    if (!isBlank(status))
        out.status = status;
    out.anon = object.value(QLatin1String("anon")).toBool(false);
    out.domain = object.value(QLatin1String("domain")).toString();
    return true;
}

QJsonObject outboxItemToJson(const IntranetOutboxItem &item)
{
    QJsonObject object{
        {QStringLiteral("guid"), item.guid},
        {QStringLiteral("kind"), item.kind},
        {QStringLiteral("text"), nullable(item.text)},
        {QStringLiteral("localImagePath"), nullable(item.localImagePath)},
        {QStringLiteral("timestamp"), item.timestamp},
        {QStringLiteral("attempts"), item.attempts},
    };
    insertIfTrue(object, QStringLiteral("anon"), item.anon);
    if (!isBlank(item.anonNick))
        object.insert(QStringLiteral("anonNick"), item.anonNick);
    insertIfTrue(object, QStringLiteral("lanOnly"), item.lanOnly);
    return object;
}

bool outboxItemFromJson(const QJsonObject &object, IntranetOutboxItem &out)
{
    out = IntranetOutboxItem();
    out.guid = object.value(QLatin1String("guid")).toString();
    if (isBlank(out.guid))
        return false;
    out.kind = kindOrText(object);
    out.text = nonBlankString(object, QLatin1String("text"));
    out.localImagePath = nonBlankString(object, QLatin1String("localImagePath"));
    out.timestamp = object.value(QLatin1String("timestamp")).toDouble(0);
    // A missing, fractional or non-numeric count starts again at 0.
    out.attempts = object.value(QLatin1String("attempts")).toInt(0);
    out.anon = object.value(QLatin1String("anon")).toBool(false);
    out.anonNick = object.value(QLatin1String("anonNick")).toString();
    out.lanOnly = object.value(QLatin1String("lanOnly")).toBool(false);
    return true;
}

namespace {

// One JSON value as compact text.
QByteArray jsonText(const QJsonValue &value)
{
    // QJsonDocument takes only an array or object at the top level, so the value is wrapped in an
    // array and the brackets are cut off: ["a"] becomes "a", with quotes and escapes intact.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QList<IntranetMessage> newestByTime(QList<IntranetMessage> messages, int cap)
{
    // The sort is stable, so messages with equal ts keep their incoming order, which also decides
    // which of them the cap drops.
    std::stable_sort(
        messages.begin(), messages.end(),
        [](const IntranetMessage &a, const IntranetMessage &b) { return a.ts < b.ts; });
    // The newest are at the end: with 5 messages and a cap of 3, mid(2) keeps indexes 2 to 4.
    if (messages.size() > cap)
        messages = messages.mid(messages.size() - cap);
    return messages;
}

// The object is assembled by hand because QJsonObject sorts its keys, which would lose the order
// of this list. Names and values still pass through jsonText for escaping.
QString teamCardToJson(const IntranetTeamCard &card)
{
    const QJsonValue icon =
        card.icon.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(card.icon);
    const QList<QPair<QLatin1String, QJsonValue>> fields{
        {QLatin1String("teamId"), card.teamId},
        {QLatin1String("teamName"), card.teamName},
        {QLatin1String("icon"), icon},
        {QLatin1String("creatorAccid"), card.creatorAccid},
        {QLatin1String("creatorNick"), card.creatorNick},
        {QLatin1String("joinMode"), card.joinMode}};
    QByteArray text("{");
    for (const auto &field : fields) {
        // Only the opening brace is there before the first field, so that one gets no comma.
        if (text.size() > 1)
            text += ',';
        text += jsonText(QString(field.first)) + ':' + jsonText(field.second);
    }
    text += '}';
    return QString::fromUtf8(text);
}

bool parseTeamCard(const QString &json, IntranetTeamCard &card)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // Fields are gathered in a local card and assigned at the end, so the caller's card is
    // unchanged whenever false is returned.
    IntranetTeamCard read;
    read.teamId = object.value(QLatin1String("teamId")).toString();
    if (read.teamId.trimmed().isEmpty())
        return false;
    read.teamName = object.value(QLatin1String("teamName")).toString();
    read.icon = object.value(QLatin1String("icon")).toString();
    read.creatorAccid = object.value(QLatin1String("creatorAccid")).toString();
    read.creatorNick = object.value(QLatin1String("creatorNick")).toString();
    read.joinMode = object.value(QLatin1String("joinMode")).toInt(0);
    card = read;
    return true;
}
