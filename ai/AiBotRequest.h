#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QString>

// The AI bot's chat-completion request, as the bot stream and the text assistant send it.
namespace aibot {

// The key in use: the configured one (key store or environment), else the build setting; empty
// when none is configured. Never logged.
QString key(const QString &configuredKey);
// A POST request to the bot's completions on `origin` ("scheme://host[:port]"; empty means the
// build setting), with the key as bearer.
QNetworkRequest completionRequest(const QString &origin, const QString &key);
// A single-turn body: the bot's model, the stream flag and the prompt as the one user message.
QByteArray completionBody(const QString &prompt, bool stream, QJsonDocument::JsonFormat format);

} // namespace aibot
