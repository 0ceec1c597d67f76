/*
 * Turns the JSON of one bill into the texts, flags and colour name of its row. billRow() looks the
 * bill's type up in a fixed table and falls back to the bill's own remark, while textOf() and
 * amountOf() accept values sent as text or as numbers.
 */
#include "account/MemberRules.h"

#include "account/AccountStyle.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QHash>
#include <QJsonValue>

namespace memberrules {

namespace {

struct Kind
{
    const char *title;
    bool diamond;
};

// Known kinds by their lower-cased "transType".
const QHash<QString, Kind> &kinds()
{
    // Keys must be lower case, because billRow() lowers the type before the lookup:
    // "COIN_RECHARGE" finds "coin_recharge", but a key with a capital would not be found.
    static const QHash<QString, Kind> table = {
        {QStringLiteral("coin_recharge"), {"充值金币", false}},
        {QStringLiteral("call_cost"), {"通话支出金币", false}},
        {QStringLiteral("call_salary"), {"通话收入钻石", true}},
        {QStringLiteral("coin_withdraw"), {"金币提现", false}},
        {QStringLiteral("diamond_withdraw"), {"钻石提现", true}},
    };
    return table;
}

// A value read as text: strings as they are, numbers and booleans in their usual form.
QString textOf(const QJsonValue &value)
{
    return value.toVariant().toString();
}

QString amountOf(const QJsonValue &value)
{
    // An amount sent as text keeps its digits, so "12.50" is not reformatted, while the number
    // 12.50 becomes "12.5". A missing amount reads as "0".
    if (value.isString())
        return servertext::name(value.toString());
    return QString::number(value.toVariant().toDouble(), 'g', 6);
}

} // namespace

BillRow billRow(const QJsonObject &bill)
{
    BillRow row;
    const QString type = textOf(bill.value(QLatin1String("transType"))).toLower();
    const auto kind = kinds().constFind(type);
    if (kind != kinds().constEnd()) {
        row.title = QString::fromUtf8(kind->title);
        row.diamond = kind->diamond;
    } else {
        // For an unknown kind diamond stays false, so its income is coloured as coins.
        row.title = servertext::name(textOf(bill.value(QLatin1String("remark"))));
    }
    if (row.title.isEmpty())
        row.title = QStringLiteral("交易");
    row.time = servertext::name(textOf(bill.value(QLatin1String("transTime"))));
    // Whatever is not "income", a missing field included, counts as money out.
    row.income =
        textOf(bill.value(QLatin1String("incomeExpenseType"))).toLower() == QLatin1String("income");
    row.amount = (row.income ? QStringLiteral("+") : QStringLiteral("-")) +
                 amountOf(bill.value(QLatin1String("transAmount")));
    if (!row.income)
        row.colour = palette::kTextSecondary;
    else
        row.colour = row.diamond ? palette::kAccent : palette::kWalletGold;
    return row;
}

} // namespace memberrules
