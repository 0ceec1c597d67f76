#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

// What the recharge and membership dialogs decide without widgets: the packs on offer, the
// selection line and the phone number check.
namespace walletrules {

// One coin pack on offer.
struct CoinPack
{
    int price = 0; // yuan
    int coins = 0;
    QString type; // the pack identifier the order names
};

// The nine packs a dialog offers until the back end's list arrives, cheapest first.
QList<CoinPack> builtInPacks();
// The back end's packs ({"type", "price", "coins"} objects), in the order given.
QList<CoinPack> packsOf(const QJsonArray &packs);

// The selection line: "请选择充值档位" while nothing is selected, else the price and coins.
QString selectionText(int price, int coins);
bool hasSelection(int price);

// A typed phone number, trimmed: empty, or not "1" and ten more ASCII digits.
enum class Phone { Ok, Empty, Invalid };
Phone checkPhone(const QString &typed);
// What to tell the user of a typed phone number; empty when it will do.
QString phoneWarning(const QString &typed);

} // namespace walletrules
