#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QString>

class NimService;

// The AI bot's chat-completion request, as the bot stream and the text assistant send it.
namespace aibot {

// The key in use: the service's (key store or environment), else the build setting; empty when
// none is configured. Never logged.
QString key(const NimService &service);
// A POST request to the bot's completions on the configured origin, with the key as bearer.
QNetworkRequest completionRequest(const NimService &service, const QString &key);
// A single-turn body: the bot's model, the stream flag and the prompt as the one user message.
QByteArray completionBody(const QString &prompt, bool stream, QJsonDocument::JsonFormat format);

} // namespace aibot
