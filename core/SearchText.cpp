#include "core/SearchText.h"

#include "core/FileLimit.h"
#include "core/MessageKind.h"

#include <initializer_list>

namespace searchtext {

namespace {

bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts) {
        if (text.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

} // namespace

QString hitText(const MessageInfo &message)
{
    const MessageKind kind = messagekind::of(message);
    // A text reads as what its bubble shows, whatever address or file name it mentions.
    if (kind == MessageKind::Text)
        return message.content;
    if (kind != MessageKind::File)
        return messagekind::textOf(message);
    // A file by its name alone, whatever else its attachment holds.
    const QString &content = message.content;
    if (containsAny(messagekind::fileName(content), {".jpg", ".png", ".gif"}))
        return messagekind::textOf(MessageKind::Image, content);
    return messagekind::textOf(MessageKind::File, content);
}

QString folded(const QString &text)
{
    return text.toCaseFolded();
}

bool matches(const MessageInfo &message, const QString &foldedKeyword)
{
    return !foldedKeyword.isEmpty() && storedText(message).contains(foldedKeyword);
}

QString storedText(const MessageInfo &message)
{
    return filelimit::neverSent(message) ? QString(QLatin1String("")) : folded(hitText(message));
}

} // namespace searchtext
