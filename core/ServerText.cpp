#include "core/ServerText.h"

namespace servertext {

namespace {

QString cutTo(const QString &text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype cut = max;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + kEllipsis;
}

// Characters that turn the text after them around or out of its line.
bool breaksTheLine(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString shown(const QString &text)
{
    return cutTo(text, kMaxShownChars);
}

QString name(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (!breaksTheLine(c))
            kept.append(c);
    }
    return cutTo(kept, kMaxNameChars);
}

QString logged(const QString &text)
{
    QString line = shown(text);
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return line;
}

} // namespace servertext
