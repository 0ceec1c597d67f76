#pragma once

#include <QString>

#include <functional>

class NimService;
class QObject;

// One AI stream runs at a time for whichever feature started it last: a feature reacts to the
// service's stream signals only while it is the one that started the stream.
namespace aistream {

struct Handlers
{
    std::function<void(const QString &text)> chunk;
    std::function<void()> truncated;
    std::function<void()> finished;
    std::function<void(const QString &message)> failed;
    // Another start or abortAiStream ended the stream.
    std::function<void()> aborted;
};

// Connects the service's stream signals to the handlers, with `owner` as context; each handler
// runs only while `owner` is the stream's owner.
void follow(NimService *service, QObject *owner, Handlers handlers);

} // namespace aistream
