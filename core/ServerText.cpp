/*
 * Shortens and filters text for labels and logs. shown(), name() and logged() cut through cutTo(),
 * which counts UTF-16 units, while firstChars() counts code points. name() runs oneLine() first,
 * so dropped characters do not use up its limit.
 */
#include "core/ServerText.h"

namespace servertext {

namespace {

QString cutTo(const QString &text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype cut = max;
    // A high surrogate in the last kept position would lose its partner, so it goes too: a limit
    // of 200 then keeps 199 units. The ellipsis comes on top of the limit, and max must be at
    // least 1.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + kEllipsis;
}

bool isLineBreak(char16_t u)
{
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 ||
           u == 0x2029;
}

// Characters that turn the text after them around or out of its line.
bool isDropped(QChar c)
{
    const char16_t u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x200E || u == 0x200F ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString shown(const QString &text)
{
    return cutTo(text, kMaxShownChars);
}

QString firstChars(const QString &text, int maxCodePoints)
{
    qsizetype end = 0;
    for (int kept = 0; kept < maxCodePoints && end < text.size(); ++kept) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return end == text.size() ? text : text.left(end);
}

QString oneLine(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // Tested before isDropped(), since LF and CR are control characters as well and would
        // vanish, joining two words: "a", CR, LF, "b" gives "a b".
        if (isLineBreak(u)) {
            kept.append(QLatin1Char(' '));
            if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (!isDropped(text.at(i))) {
            kept.append(text.at(i));
        }
    }
    return kept;
}

QString name(const QString &text)
{
    return cutTo(oneLine(text), kMaxNameChars);
}

QString logged(const QString &text, int maxChars)
{
    QString line = cutTo(text, maxChars);
    for (QChar &c : line) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return line;
}

} // namespace servertext
