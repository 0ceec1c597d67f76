/*
 * Turns a scene id and a text into a prompt, and an answer body into plain text, without keeping
 * any state. Input that does not fit gives an empty string, which callers test for instead of an
 * error code.
 */
#include "ai/AiTextRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace aitext {

namespace {

// The position is the scene's button id, so reordering the names changes what each button asks
// for.
const char *const kScenes[kSceneCount] = {"商户", "恋人", "领导", "长辈", "通知"};

} // namespace

QString sceneName(int id)
{
    if (id < 0 || id >= kSceneCount)
        return QString();
    return QString::fromUtf8(kScenes[id]);
}

QString prompt(const QString &scene, const QString &text)
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" typed by the user
    // stays as it is.
    return QStringLiteral("请帮我优化以下文字，使其适合发送给%1。要求语言得体、恰当，符合该场景的"
                          "沟通风格。只需返回优化后的文字，不要解释。\n\n原文：%2")
        .arg(scene, text);
}

QString replyText(const QByteArray &body)
{
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonValue data = root.value(QStringLiteral("data"));
    // A missing or mistyped step yields an empty value, so no chain needs a check of its own. For
    // {"data":"x"} the choices and "data"."reply" come out empty and "data" as text gives "x".
    const QString candidates[] = {
        root.value(QStringLiteral("choices"))
            .toArray()
            .first()
            .toObject()
            .value(QStringLiteral("message"))
            .toObject()
            .value(QStringLiteral("content"))
            .toString(),
        data.toObject().value(QStringLiteral("reply")).toString(),
        data.toString(),
        root.value(QStringLiteral("reply")).toString(),
        root.value(QStringLiteral("message")).toString(),
    };
    for (const QString &text : candidates) {
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

} // namespace aitext
