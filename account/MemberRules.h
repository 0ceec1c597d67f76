#pragma once

#include <QJsonObject>
#include <QString>

// What the member centre and the bill list show, decided without widgets.
namespace memberrules {

// The bill list loads one page of this many bills and never more, so its rows may be widgets.
inline constexpr int kBillPageSize = 20;

// One bill as its row shows it.
struct BillRow
{
    QString title;  // the kind's title, the "remark" for another kind, else "交易"
    QString time;   // "transTime" as it came
    QString amount; // "+" for money in, "-" otherwise, then the amount
    bool income = false;
    bool diamond = false; // the kind is counted in diamonds
    // The amount's colour, a palette name: grey out, gold for coins in, accent for diamonds in.
    const char *colour = nullptr;
};
BillRow billRow(const QJsonObject &bill);

} // namespace memberrules
