/*
 * Cuts long texts, names and item lists to fixed sizes for display.
 */
#include "chatview/TranscriptLimits.h"

namespace transcriptlimits {

QString capped(const QString &text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    // One place is left for the ellipsis: at a limit of 5000 a longer text keeps 4999 units, or
    // 4998 when the cut would split a pair.
    int cut = maxChars - 1;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString cappedText(const QString &text)
{
    return capped(text, kMaxTextChars);
}

QString cappedName(const QString &name)
{
    return capped(name, kMaxNameChars);
}

QStringList cappedItems(const QStringList &items)
{
    QStringList shown;
    const int count = qMin(items.size(), kMaxCardItems);
    shown.reserve(count + 1);
    for (int i = 0; i < count; ++i)
        shown.append(cappedName(items.at(i)));
    // 53 items give 50 names and a last line counting 3.
    if (items.size() > kMaxCardItems)
        shown.append(QStringLiteral("等 %1 项").arg(items.size() - kMaxCardItems));
    return shown;
}

} // namespace transcriptlimits
