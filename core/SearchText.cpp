#include "core/SearchText.h"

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
    const QString &content = message.content;
    const MessageKind kind = messagekind::of(message);
    if (kind != MessageKind::Text && kind != MessageKind::File)
        return messagekind::textOf(message);
    // A text or file that names a picture, a document or a page reads as one; a file by its
    // name alone, whatever else its attachment holds.
    const QString named = kind == MessageKind::File ? messagekind::fileName(content) : content;
    if (containsAny(named, {".jpg", ".png", ".gif"}))
        return messagekind::textOf(MessageKind::Image, content);
    if (kind == MessageKind::File || containsAny(content, {".pdf", ".doc", ".xlsx"}))
        return messagekind::textOf(MessageKind::File, content);
    if (content.startsWith(QLatin1String("http://")) ||
        content.startsWith(QLatin1String("https://")))
        return QStringLiteral("[链接]");
    return content;
}

QString folded(const QString &text)
{
    return text.toCaseFolded();
}

bool matches(const MessageInfo &message, const QString &foldedKeyword)
{
    return !foldedKeyword.isEmpty() && folded(hitText(message)).contains(foldedKeyword);
}

} // namespace searchtext
