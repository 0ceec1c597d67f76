#pragma once

#include <QString>

#include <functional>

class AiStream;
class QObject;

// One AI stream runs at a time for whichever feature started it last: a feature reacts to the
// stream's signals only while it is the one that started the stream.
namespace aistream {

struct Handlers
{
    std::function<void(const QString &text)> chunk;
    std::function<void()> truncated;
    std::function<void()> finished;
    std::function<void(const QString &message)> failed;
    // Another start or an abort ended the stream.
    std::function<void()> aborted;
};

// Connects the stream's signals to the handlers, with `owner` as context; each handler
// runs only while `owner` is the stream's owner.
void follow(AiStream *stream, QObject *owner, Handlers handlers);

} // namespace aistream
