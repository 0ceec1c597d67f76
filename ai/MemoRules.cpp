/*
 * Turns a memo record into the texts of its card. A long text is cut in two steps, first clear of
 * a surrogate pair and then clear of an emoji code, so title and preview joined give the whole
 * text again.
 */
#include "ai/MemoRules.h"

#include "chatview/EmojiTable.h"

namespace memorules {

namespace {

constexpr int kDateChars = 16;
constexpr int kLongestCode = 10; // "[" + up to 8 characters + "]"

// A cut inside a known emoji code ("[奸|笑]") moves before the code's "[": the code stays whole
// and is drawn as its picture.
int keepCodeWhole(const QString &text, int cut)
{
    const int open = int(text.lastIndexOf(QLatin1Char('['), cut - 1));
    // A "[" at index 0 is left alone, since moving the cut there would empty the title. One 10 or
    // more units back belongs to a code that already ended before the cut.
    if (open <= 0 || cut - open >= kLongestCode)
        return cut;
    const int close = int(text.indexOf(QLatin1Char(']'), open));
    // This also covers a missing "]", where close is -1. With the cut at 20 and a four-unit code
    // at 18, close is 21 and the cut moves to 18.
    if (close < cut || close - open + 1 > kLongestCode)
        return cut;
    return isEmojiCode(text.mid(open, close - open + 1)) ? open : cut;
}

} // namespace

MemoCard cardFor(const QJsonObject &memo)
{
    MemoCard card;
    card.memoId = memo.value(QLatin1String("memoId")).toInt();
    card.date = dateText(memo.value(QLatin1String("createDate")).toString());
    const QString text = memo.value(QLatin1String("memoDetail")).toString();
    if (text.isEmpty()) {
        card.title = QStringLiteral("无标题");
        return card;
    }
    if (text.size() <= kTitleChars) {
        card.title = text;
        return card;
    }
    int cut = kTitleChars;
    // Reading at(cut) is within range because the text is longer than kTitleChars here.
    if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    cut = keepCodeWhole(text, cut);
    card.title = text.left(cut);
    card.preview = text.mid(cut);
    return card;
}

QString savedToast()
{
    // The name is a narrow string holding UTF-8, so a Latin-1 conversion would garble it.
    return QStringLiteral("已存入备忘录「%1」").arg(QString::fromUtf8(kAllMemosName));
}

QString dateText(const QString &createDate)
{
    if (createDate.size() <= kDateChars)
        return createDate;
    return createDate.left(kDateChars).replace(QLatin1Char('T'), QLatin1Char(' '));
}

} // namespace memorules
