/*
 * Answers the wallet calls of a fake back end from canned data kept per user id.
 * installWalletRoutes binds each path to a handler; those wrapped in signedIn receive the bearer's
 * account, look its wallet up through walletOf and read it or add to it, so an order placed by one
 * request is still there for the next. demoWallet builds a filled sample wallet that depends on no
 * account.
 */
#include "devserver/FakeBackend.h"

// The wallet: balance, coin packs, orders, bills and memberships of the bearer's account.

namespace {

QJsonObject pack(const char *price, const char *coins)
{
    return QJsonObject{{QStringLiteral("payAmt"), QLatin1String(price)},
                       {QStringLiteral("coin"), QLatin1String(coins)}};
}

// The amount is a QJsonValue because the sample rows carry both numbers (12.5) and text ("100").
// Only the remark is decoded as UTF-8.
QJsonObject bill(const char *type, const char *remark, bool income, const QJsonValue &amount,
                 const char *time)
{
    return QJsonObject{{QStringLiteral("transType"), QLatin1String(type)},
                       {QStringLiteral("remark"), QString::fromUtf8(remark)},
                       {QStringLiteral("incomeExpenseType"),
                        income ? QStringLiteral("INCOME") : QStringLiteral("EXPENSE")},
                       {QStringLiteral("transAmount"), amount},
                       {QStringLiteral("transTime"), QLatin1String(time)}};
}

} // namespace

FakeBackend::FakeWallet &FakeBackend::walletOf(const FakeAccount &account)
{
    return wallets[account.userId];
}

FakeBackend::FakeWallet FakeBackend::demoWallet()
{
    FakeWallet wallet;
    wallet.coins = 1280;
    wallet.diamonds = 36;
    // QJsonObject sorts its keys, so these go out as type_12, type_128, type_6, type_68 whatever
    // the order written here.
    wallet.packs = QJsonObject{{QStringLiteral("type_6"), pack("6", "103")},
                               {QStringLiteral("type_68"), pack("68", "1386")},
                               {QStringLiteral("type_12"), pack("12", "227")},
                               {QStringLiteral("type_128"), pack("128", "2628")}};
    wallet.bills = {bill("COIN_RECHARGE", "", true, 1386, "2026-12-01 10:20:00"),
                    bill("CALL_COST", "", false, 60, "2026-12-02 21:05:00"),
                    bill("CALL_SALARY", "", true, 12.5, "2026-12-03 18:30:00"),
                    bill("COIN_WITHDRAW", "", false, QStringLiteral("100"), "2026-12-04 09:00:00"),
                    bill("DIAMOND_WITHDRAW", "", false, 10, "2026-12-05 11:45:00"),
                    bill("MEMBER_BUY", "会员开通", false, 30, "2026-12-06 08:15:00")};
    wallet.memberConfigs = {QJsonObject{{QStringLiteral("type"), QStringLiteral("month")},
                                        {QStringLiteral("payAmt"), QStringLiteral("30")}},
                            QJsonObject{{QStringLiteral("type"), QStringLiteral("year")},
                                        {QStringLiteral("payAmt"), QStringLiteral("298")}}};
    return wallet;
}

void FakeBackend::installWalletRoutes()
{
    route("GET", QStringLiteral("/user/assets/info"),
          signedIn([this](FakeAccount *account, const RecordedRequest &) {
              const FakeWallet &wallet = walletOf(*account);
              return FakeReply::ok(
                  QJsonObject{{QStringLiteral("coinBalance"), wallet.coins},
                              {QStringLiteral("diamondBalance"), wallet.diamonds}});
          }));
    route("GET", QStringLiteral("/assets/order/coin-amt-configs"),
          signedIn([this](FakeAccount *account, const RecordedRequest &) {
              return FakeReply::ok(walletOf(*account).packs);
          }));
    // Builds the handler for either kind of order. The prefix is captured by value because the
    // handler runs after installWalletRoutes has returned.
    const auto order = [this](const QString &prefix) {
        return signedIn([this, prefix](FakeAccount *account, const RecordedRequest &request) {
            FakeWallet &wallet = walletOf(*account);
            // What follows the prefix names the item ordered: /order/create-pc/month is recorded
            // as "month".
            wallet.orders.append(request.path.mid(prefix.size()));
            return FakeReply::ok(QJsonObject{{QStringLiteral("payInfo"), wallet.payInfo}});
        });
    };
    const QString coinOrder = QStringLiteral("/assets/order/create-pc-coin/");
    routePrefix("GET", coinOrder, order(coinOrder));
    const QString memberOrder = QStringLiteral("/order/create-pc/");
    routePrefix("GET", memberOrder, order(memberOrder));
    route("POST", QStringLiteral("/user/assets/trans/page"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QJsonArray &bills = walletOf(*account).bills;
              // A missing or non-numeric pageSize reads as 20, and qMax lifts 0 or a negative to
              // 1, so that a page holds at least one bill.
              const int size = qMax(1, request.json().value(QStringLiteral("pageSize")).toInt(20));
              const int page = qMax(1, request.json().value(QStringLiteral("pageNum")).toInt(1));
              QJsonArray list;
              // With the six sample bills, a size of 4 and page 2, i runs over 4 and 5; page 3
              // starts at 8 and gives an empty list. The total still counts all bills.
              for (int i = (page - 1) * size; i < bills.size() && i < page * size; ++i)
                  list.append(bills.at(i));
              return FakeReply::ok(QJsonObject{{QStringLiteral("list"), list},
                                               {QStringLiteral("total"), bills.size()}});
          }));
    // Needs no sign-in: without an account to look up, the configs come from a fresh sample
    // wallet.
    route("GET", QStringLiteral("/order/pc-im/member-configs"),
          [this](const RecordedRequest &) { return FakeReply::ok(demoWallet().memberConfigs); });
    // Reports PAID without reading the request or the wallet, so a client's first query already
    // ends its wait.
    route("POST", QStringLiteral("/wallet/queryOrder"),
          signedIn([](FakeAccount *, const RecordedRequest &) {
              return FakeReply::ok(QJsonObject{{QStringLiteral("status"), QStringLiteral("PAID")}});
          }));
}
