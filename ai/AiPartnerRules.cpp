/*
 * Turns back-end JSON into plain values for a partner page. A dictionary reply becomes sorted
 * tabs, a tab's value becomes the path of its list request, and that reply's data becomes
 * partners, which can be shuffled and then turned into cards one at a time. Malformed or missing
 * JSON is not reported: it reads as empty and gives fewer results or none. The random generator is
 * the only state kept between calls.
 */
#include "ai/AiPartnerRules.h"

#include "ai/AiStyle.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <random>

namespace aipartners {

namespace {

const char *const kOrderKeys[] = {"dictSort", "sort", "sortOrder", "orderNum"};
// The largest int, so entries without a usable order sort last and keep the dictionary's order
// among themselves.
constexpr int kUnordered = INT_MAX;
constexpr int kTileCount =
    int(sizeof(palette::kAiPartnerTiles) / sizeof(palette::kAiPartnerTiles[0]));

// Returns whether the value settles the order; on false `order` is left as it was. A fractional
// number settles it as 0, so 2.5 gives 0 and true, and the caller tries no further key.
bool readInteger(const QJsonValue &value, int &order)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        order = number == double(qint64(number)) ? int(number) : 0;
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().toInt(&ok, 10);
        if (ok)
            order = parsed;
        return ok;
    }
    return false;
}

std::mt19937 &generator()
{
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane, such as an emoji, takes two UTF-16 units; cutting after
    // the first would leave half a character.
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

QStringList tagWords(const QString &tags)
{
    QStringList words;
    for (const QString &part : tags.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = servertext::name(part.trimmed());
        if (!word.isEmpty())
            words.append(word);
    }
    return words;
}

} // namespace

QString normalType(const QString &type)
{
    return type.isEmpty() ? QString::fromLatin1(kDefaultType) : type;
}

TypeTexts typeTexts(const QString &type)
{
    if (type == QLatin1String("ai_cece"))
        return {QStringLiteral("测测"), QStringLiteral("暂无测测伙伴")};
    if (type == QLatin1String("ai_pro"))
        return {QStringLiteral("咨询"), QStringLiteral("暂无咨询伙伴")};
    // Also serves "ai_user" and every type not matched above.
    return {QStringLiteral("聊聊"), QStringLiteral("暂无聊聊联系人")};
}

// A missing key or unreadable text passes the search on: {"dictSort": "x", "sort": "7"} gives 7.
int entryOrder(const QJsonObject &entry)
{
    int order = 0;
    for (const char *key : kOrderKeys) {
        if (readInteger(entry.value(QLatin1String(key)), order))
            return order;
    }
    bool ok = false;
    order = entry.value(QStringLiteral("dictValue")).toString().toInt(&ok, 10);
    return ok ? order : kUnordered;
}

QList<Tab> tabsFromDictionary(const QByteArray &body, const QString &type)
{
    const QJsonArray entries =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toArray();
    QList<Tab> tabs;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const QString label = entry.value(QStringLiteral("dictLabel")).toString();
        const QString tabType = entry.value(QStringLiteral("dictValue")).toString();
        if (entry.value(QStringLiteral("remark")).toString() != type || label.isEmpty() ||
            tabType.isEmpty())
            continue;
        // Only the label is prepared for display; the value stays as received because listPath
        // sends it back in the request.
        tabs.append({servertext::name(label), tabType, entryOrder(entry)});
    }
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const Tab &a, const Tab &b) { return a.order < b.order; });
    return tabs;
}

QString listPath(const QString &tabType)
{
    QString path = QStringLiteral("/friend/list/ai");
    // Encoding keeps a special character inside the value: "a&b" gives "?type=a%26b&keyword=",
    // where a bare "&" would start another parameter.
    if (tabType != QLatin1String(kAllType))
        path += QStringLiteral("?type=") + QString::fromLatin1(QUrl::toPercentEncoding(tabType)) +
                QStringLiteral("&keyword=");
    return path;
}

QList<Partner> partnersFromData(const QJsonObject &data)
{
    QList<Partner> partners;
    QSet<QString> taken;
    for (auto group = data.constBegin(); group != data.constEnd(); ++group) {
        const QJsonArray entries = group.value().toArray();
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            Partner partner;
            partner.accid = entry.value(QStringLiteral("accid")).toString();
            // `taken` spans all groups, so an account listed in two of them keeps the entry from
            // the group whose key sorts first.
            if (partner.accid.isEmpty() || taken.contains(partner.accid))
                continue;
            taken.insert(partner.accid);
            for (const char *key : {"noteName", "nickName", "username"}) {
                partner.name = entry.value(QLatin1String(key)).toString();
                if (!partner.name.isEmpty())
                    break;
            }
            partner.sign = entry.value(QStringLiteral("sign")).toString();
            partner.icon = entry.value(QStringLiteral("icon")).toString();
            partner.tags = entry.value(QStringLiteral("tags")).toString();
            partners.append(partner);
        }
    }
    return partners;
}

// Each call advances the shared generator, so after setShuffleSeed an order depends also on how
// many shuffles ran before it.
void shuffle(QList<Partner> &partners)
{
    std::shuffle(partners.begin(), partners.end(), generator());
}

void setShuffleSeed(unsigned int seed)
{
    generator().seed(seed);
}

Card cardFor(const Partner &partner, int index)
{
    Card card;
    card.name = servertext::name(partner.name);
    card.letter = firstCharacter(card.name);
    // The colours repeat after kTileCount cards; `index` must not be negative, or the remainder
    // would index before the table.
    card.colour = QLatin1String(palette::kAiPartnerTiles[index % kTileCount]);
    const QStringList words = tagWords(partner.tags);
    card.pills = words.mid(0, kMaxPills);
    // Five tags give three pills and "+2"; exactly three leave `more` empty.
    if (words.size() > kMaxPills)
        card.more = QStringLiteral("+%1").arg(words.size() - kMaxPills);
    card.sign = shownSign(partner.sign);
    return card;
}

QString shownName(const QString &name)
{
    const QString shown = servertext::name(name);
    return shown.isEmpty() ? QStringLiteral("AI助手") : shown;
}

QString shownSign(const QString &sign)
{
    const QString shown = servertext::shown(servertext::oneLine(sign));
    return shown.isEmpty() ? QStringLiteral("智能AI助手") : shown;
}

} // namespace aipartners
