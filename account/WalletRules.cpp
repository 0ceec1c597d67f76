/*
 * Pure functions behind the recharge and membership dialogs, sharing no state. A price of 0 or
 * less means "nothing selected", which is how hasSelection() and selectionText() agree. The phone
 * check trims only its own copy, so a caller must trim the number again before sending it.
 */
#include "account/WalletRules.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace walletrules {

QList<CoinPack> builtInPacks()
{
    return {{6, 103, QStringLiteral("type_6")},
            {12, 227, QStringLiteral("type_12")},
            {68, 1386, QStringLiteral("type_68")},
            {128, 2628, QStringLiteral("type_128")},
            {288, 5940, QStringLiteral("type_288")},
            {518, 10701, QStringLiteral("type_518")},
            {998, 20637, QStringLiteral("type_998")},
            {2888, 59760, QStringLiteral("type_2888")},
            {4998, 103437, QStringLiteral("type_4998")}};
}

QList<CoinPack> packsOf(const QJsonArray &packs)
{
    QList<CoinPack> list;
    for (const QJsonValue &value : packs) {
        const QJsonObject pack = value.toObject();
        // Fields that are missing or of the wrong type become 0 or empty; such a pack stays in the
        // list, but with price 0 hasSelection() treats it as no choice.
        list.append({pack.value(QLatin1String("price")).toInt(),
                     pack.value(QLatin1String("coins")).toInt(),
                     pack.value(QLatin1String("type")).toString()});
    }
    return list;
}

bool hasSelection(int price)
{
    return price >= 1;
}

QString selectionText(int price, int coins)
{
    if (!hasSelection(price))
        return QStringLiteral("请选择充值档位");
    return QStringLiteral("已选：¥%1 → %2 金币").arg(price).arg(coins);
}

Phone checkPhone(const QString &typed)
{
    // ASCII digits only: \d would also take other scripts' digits.
    static const QRegularExpression rule(QStringLiteral("^1[0-9]{10}$"));
    // Trimming also removes a final line break, which $ alone would let through.
    const QString phone = typed.trimmed();
    if (phone.isEmpty())
        return Phone::Empty;
    return rule.match(phone).hasMatch() ? Phone::Ok : Phone::Invalid;
}

QString phoneWarning(const QString &typed)
{
    switch (checkPhone(typed)) {
    case Phone::Empty:
        return QStringLiteral("请输入手机号");
    case Phone::Invalid:
        return QStringLiteral("请输入正确的手机号");
    case Phone::Ok:
        break;
    }
    return QString();
}

} // namespace walletrules
