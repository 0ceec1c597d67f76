#pragma once

#include <QByteArray>
#include <QString>

// What the AI text assistant asks and how it reads the answer, decided without widgets.
namespace aitext {

inline constexpr int kSceneCount = 5;

// The scene of a button id 0 to 4 ("商户", "恋人", "领导", "长辈", "通知"); empty for any other.
QString sceneName(int id);
// The rewriting prompt for a scene and the trimmed text.
QString prompt(const QString &scene, const QString &text);
// The rewritten text of an answer body: the first non-empty of the first choice's message
// content, "data"."reply", "data" as text, "reply" and "message"; empty when none.
QString replyText(const QByteArray &body);

} // namespace aitext
