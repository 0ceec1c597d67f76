/*
 * Serves the AI partner groups and the partner type tabs out of aiPartnerGroups and
 * aiPartnerTypes, which addDemoAiPartners fills. Both handlers read those fields when a request
 * arrives, so the routes and the demo data can be set up in either order. The two lists are tied
 * by text: a partner's "userType" equals the "dictValue" of its tab, and the "type" query value is
 * compared with it. Neither handler needs a signed-in account. The prices set at the end are read
 * by the friend details route.
 */
#include "devserver/FakeBackend.h"

// The AI partners on the back end: the partner list, grouped, by partner type, and the
// dictionary of the types' tabs.

namespace {

// `value` has to match the "userType" given to partner(), or the tab filters down to nothing.
// `sort` starts again at 1 for each `remark`, so it orders tabs only among those with the same
// remark.
QJsonObject typeEntry(const QString &remark, const QString &label, const QString &value, int sort)
{
    return {{QStringLiteral("dictType"), QStringLiteral("ai_user_type")},
            {QStringLiteral("remark"), remark},
            {QStringLiteral("dictLabel"), label},
            {QStringLiteral("dictValue"), value},
            {QStringLiteral("dictSort"), sort}};
}

// The tags travel as one comma-separated string, not as an array, and the icon is an empty string
// for every partner.
QJsonObject partner(const QString &accid, const QString &name, const QString &userType,
                    const QString &tags, const QString &sign)
{
    return {{QStringLiteral("accid"), accid},       {QStringLiteral("nickName"), name},
            {QStringLiteral("userType"), userType}, {QStringLiteral("tags"), tags},
            {QStringLiteral("sign"), sign},         {QStringLiteral("icon"), QString()}};
}

// Every group keeps its key even if none of its members match, so a filtered reply has the same
// shape as a full one. With the demo data, "ai_pro_law" gives an empty "recommend" and a "hot"
// with one partner.
QJsonObject ofType(const QJsonObject &groups, const QString &type)
{
    QJsonObject kept;
    for (auto group = groups.constBegin(); group != groups.constEnd(); ++group) {
        QJsonArray members;
        for (const QJsonValue &member : group.value().toArray()) {
            // The whole type must match: "ai_user" alone does not select "ai_user_heart".
            if (member.toObject().value(QStringLiteral("userType")).toString() == type)
                members.append(member);
        }
        kept.insert(group.key(), members);
    }
    return kept;
}

} // namespace

void FakeBackend::installAiPartnerRoutes()
{
    route("POST", QStringLiteral("/friend/list/ai"), [this](const RecordedRequest &request) {
        // A missing parameter reads as an empty string, so leaving out "type" and sending it empty
        // both return all groups.
        const QString type = request.query.queryItemValue(QStringLiteral("type"));
        return FakeReply::ok(type.isEmpty() ? aiPartnerGroups : ofType(aiPartnerGroups, type));
    });
    route("GET", QStringLiteral("/dic-data/list-by-dic-type/ai_user_type"),
          [this](const RecordedRequest &) { return FakeReply::ok(aiPartnerTypes); });
}

void FakeBackend::addDemoAiPartners()
{
    aiPartnerTypes = {typeEntry(QStringLiteral("ai_user"), QStringLiteral("情感"),
                                QStringLiteral("ai_user_heart"), 1),
                      typeEntry(QStringLiteral("ai_user"), QStringLiteral("生活"),
                                QStringLiteral("ai_user_life"), 2),
                      typeEntry(QStringLiteral("ai_cece"), QStringLiteral("星座"),
                                QStringLiteral("ai_cece_star"), 1),
                      typeEntry(QStringLiteral("ai_cece"), QStringLiteral("性格"),
                                QStringLiteral("ai_cece_mind"), 2),
                      typeEntry(QStringLiteral("ai_pro"), QStringLiteral("心理"),
                                QStringLiteral("ai_pro_psy"), 1),
                      typeEntry(QStringLiteral("ai_pro"), QStringLiteral("法律"),
                                QStringLiteral("ai_pro_law"), 2)};
    // This partner goes into both groups, so one reply holds the same accid twice. Split at the
    // commas, its tags give six pieces, one of them empty and one with a leading space.
    const QJsonObject warm = partner(
        QStringLiteral("demo_ai_partner"), QStringLiteral("小暖"), QStringLiteral("ai_user_heart"),
        QStringLiteral("温柔, 倾听,陪伴,,治愈,晚安"), QStringLiteral("随时听你说说心里话"));
    aiPartnerGroups = {
        {QStringLiteral("recommend"),
         QJsonArray{warm,
                    partner(QStringLiteral("demo_ai_chef"), QStringLiteral("阿厨"),
                            QStringLiteral("ai_user_life"), QStringLiteral("美食,菜谱"),
                            QStringLiteral("今天吃什么，问我就好")),
                    partner(QStringLiteral("demo_ai_star"), QStringLiteral("星语"),
                            QStringLiteral("ai_cece_star"), QStringLiteral("星座,运势,塔罗"),
                            QStringLiteral("每日运势与星盘解读"))}},
        {QStringLiteral("hot"),
         QJsonArray{warm,
                    partner(QStringLiteral("demo_ai_mbti"), QStringLiteral("小M"),
                            QStringLiteral("ai_cece_mind"), QString(),
                            QStringLiteral("三分钟测出你的性格类型")),
                    partner(QStringLiteral("demo_ai_psy"), QStringLiteral("林医生"),
                            QStringLiteral("ai_pro_psy"), QStringLiteral("心理咨询,情绪疏导"),
                            QStringLiteral("专业心理咨询，按分钟计费")),
                    partner(QStringLiteral("demo_ai_law"), QStringLiteral("周律师"),
                            QStringLiteral("ai_pro_law"), QStringLiteral("法律,合同"),
                            QString())}}};
    // Calls to these partners are priced per minute.
    aiVoicePrices.insert(QStringLiteral("demo_ai_partner"), 2.0);
    aiVoicePrices.insert(QStringLiteral("demo_ai_psy"), 5.0);
}
