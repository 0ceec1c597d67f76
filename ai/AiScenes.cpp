/*
 * Supplies prompt scenes as variant maps and builds the prompt from a chosen one. The scenes come
 * from a dictionary reply, with a fixed list as fallback, so a caller always gets at least one;
 * both sources build the same map shape, which promptFor reads.
 */
#include "ai/AiScenes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace aiscenes {
namespace {

QVariantMap scene(const QString &label, const QString &value, const QString &remark)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("value"), value},
            {QStringLiteral("remark"), remark}};
}

} // namespace

QVariantList builtIn()
{
    return {
        scene(QStringLiteral("润色"), QStringLiteral("polish"),
              QStringLiteral("请帮我润色以下文字，使其更加流畅优美：$message")),
        scene(QStringLiteral("翻译"), QStringLiteral("translate"),
              QStringLiteral("请将以下内容翻译成英文：$message")),
        scene(QStringLiteral("简洁"), QStringLiteral("concise"),
              QStringLiteral("请将以下内容精简，保留核心意思：$message")),
        scene(QStringLiteral("正式"), QStringLiteral("formal"),
              QStringLiteral("请将以下内容改写为正式的商务语气：$message")),
        scene(QStringLiteral("友好"), QStringLiteral("friendly"),
              QStringLiteral("请将以下内容改写为更加友好亲切的语气：$message")),
        scene(QStringLiteral("幽默"), QStringLiteral("humor"),
              QStringLiteral("请将以下内容改写为幽默风趣的风格：$message")),
    };
}

QVariantList fromReply(const QByteArray &body)
{
    QVariantList scenes;
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    const QJsonValue data = json.value(QLatin1String("data"));
    // The code must be a JSON number: toInt gives 0 for the text "200", which leads to the
    // built-in scenes.
    if (json.value(QLatin1String("code")).toInt() == 200 && data.isArray()) {
        for (const QJsonValue &entry : data.toArray()) {
            const QJsonObject item = entry.toObject();
            const QString label = item.value(QLatin1String("dictLabel")).toString();
            const QString value = item.value(QLatin1String("dictValue")).toString();
            // The remark may be missing; it is then stored empty, and promptFor returns the input
            // alone.
            if (!label.isEmpty() && !value.isEmpty())
                scenes.append(scene(label, value, item.value(QLatin1String("remark")).toString()));
        }
    }
    return scenes.isEmpty() ? builtIn() : scenes;
}

QString promptFor(const QVariantMap &scene, const QString &input)
{
    QString remark = scene.value(QStringLiteral("remark")).toString();
    if (remark.isEmpty())
        return input;
    // The inserted input is not searched again, so a "$message" typed by the user stays as text.
    // `remark` is a copy, so the scene keeps its template.
    return remark.replace(QLatin1String("$message"), input);
}

} // namespace aiscenes
