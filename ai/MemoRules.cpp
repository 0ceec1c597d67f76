#include "ai/MemoRules.h"

namespace memorules {

namespace {

constexpr int kDateChars = 16;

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
    if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    card.title = text.left(cut);
    card.preview = text.mid(cut);
    return card;
}

QString savedToast()
{
    return QStringLiteral("已存入备忘录「%1」").arg(QString::fromUtf8(kAllMemosName));
}

QString dateText(const QString &createDate)
{
    if (createDate.size() <= kDateChars)
        return createDate;
    return createDate.left(kDateChars).replace(QLatin1Char('T'), QLatin1Char(' '));
}

} // namespace memorules
