/*
 * Turns each wallet call into one HTTP request and its reply into a signal. The finished handler
 * usually runs the reply through readEnvelope() and then checks in a fixed order: transport
 * failure, refused code, data. The AI price lookup differs: it asks the back end's own address and
 * goes only by whether a price is found. Between calls the object keeps nothing but the back end
 * and the origin, so calls may overlap and answers may come in any order. Of the signals, only
 * paymentOrderQueried names the request it answers.
 */
#include "account/WalletApi.h"

#include "core/BackendClient.h"
#include "core/LogCategories.h"
#include "core/ServerText.h"

#include <BuildConfig.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

// The wallet: balances, coin packs, recharge and membership orders, bills and the AI voice price.

namespace {

// Joined as it stands between origin and path, so an origin must not end in a slash and a path
// must begin with one.
const QString kWalletPrefix = QStringLiteral("/app-prod/app-api");

// What a wallet reply says: a transport or HTTP failure, or the envelope's code and body.
struct Envelope
{
    bool networkFailure = false;
    QString errorText;
    QJsonObject body;
    // Stands for "no readable code", so an envelope that was never filled in is not ok().
    int code = -1;

    // 200 is success for every caller; 0 is too, unless the caller passes false as
    // createMemberOrder() does. Without the networkFailure test a failed transfer would depend on
    // the code alone.
    bool ok(bool zeroAccepted = true) const
    {
        return !networkFailure && (code == 200 || (zeroAccepted && code == 0));
    }
    // The back end's msg, else the default.
    QString msg(const QString &fallback) const
    {
        // An empty msg is still a string and is returned as it is; the fallback covers a missing
        // msg or one of another type.
        const QJsonValue value = body.value(QLatin1String("msg"));
        return value.isString() ? value.toString() : fallback;
    }
    // Empty when data is missing, null or not an object, so lookups in it find nothing and give
    // their defaults.
    QJsonObject dataObject() const { return body.value(QLatin1String("data")).toObject(); }
};

// A JSON number with an integral value within int; anything else reads -1.
int codeOf(const QJsonValue &value)
{
    // A missing key arrives here as an undefined value and reads -1. So does a quoted "200": the
    // code has to be a JSON number.
    if (!value.isDouble())
        return -1;
    const double number = value.toDouble();
    // The range is tested before the cast because converting a double that int can't hold is
    // undefined behaviour.
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return -1;
    return int(number);
}

// Reads the reply's body, so call it once per reply and only after it has finished. A body that is
// not a JSON object parses to an empty one: the code then reads -1, ok() is false and msg() gives
// the caller's fallback.
Envelope readEnvelope(QNetworkReply *reply)
{
    Envelope envelope;
    // Qt also reports HTTP error statuses here. The body is left unread then, so callers have only
    // errorText to go by.
    if (reply->error() != QNetworkReply::NoError) {
        envelope.networkFailure = true;
        envelope.errorText = reply->errorString();
        return envelope;
    }
    envelope.body = QJsonDocument::fromJson(reply->readAll()).object();
    envelope.code = codeOf(envelope.body.value(QLatin1String("code")));
    return envelope;
}

// A number from a JSON number or from a string that is wholly one; nothing otherwise.
bool numberOf(const QJsonValue &value, double *number)
{
    // *number may be overwritten even when the result is false: text that is no number leaves 0 in
    // it. Callers must go by the return value.
    if (value.isDouble()) {
        *number = value.toDouble();
        return std::isfinite(*number);
    }
    if (!value.isString())
        return false;
    bool ok = false;
    *number = value.toString().toDouble(&ok);
    return ok && std::isfinite(*number);
}

// The first of the keys whose value is a number (or a numeric string), rounded half away from
// zero; 0 when none is.
int firstIntOf(const QJsonObject &object, const QStringList &keys)
{
    // The order of the keys is their priority, and a 0 that is present ends the search.
    // {"coinBalance": null, "balance": "12.5", "coins": 7} gives 13: null is skipped, 12.5 is
    // rounded up and "coins" is not reached.
    for (const QString &key : keys) {
        double number = 0;
        if (!object.contains(key) || !numberOf(object.value(key), &number))
            continue;
        const double rounded = std::round(number);
        // A number too large for int counts as absent and the next key is tried; casting it would
        // be undefined.
        if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
            continue;
        return int(rounded);
    }
    return 0;
}

// The AI price under a key: -1 when missing or not a number.
double priceOf(const QJsonObject &object, const QString &key)
{
    double number = -1;
    // Returns -1 outright, since numberOf() may have replaced the initial -1 with 0, which would
    // pass for a free service.
    if (!object.contains(key) || !numberOf(object.value(key), &number))
        return -1;
    return number;
}

// A whole decimal number within int, sent as a JSON string; 0 otherwise.
int textInt(const QJsonValue &value)
{
    // "6" gives 6, while "6.00" and the bare number 6 both give 0, which makes packList() drop the
    // pack.
    if (!value.isString())
        return 0;
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}

// The packs on sale, keyed by pack type in the reply; by price, then key order.
QJsonArray packList(const QJsonObject &data)
{
    struct Pack
    {
        QString type;
        int price;
        int coins;
    };
    QList<Pack> packs;
    // QJsonObject iterates in key order, which sets the order of packs that cost the same.
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const QJsonObject item = it.value().toObject();
        const Pack pack{it.key(), textInt(item.value(QLatin1String("payAmt"))),
                        textInt(item.value(QLatin1String("coin")))};
        // Also removes entries that are not objects or whose fields did not parse, since textInt()
        // made those 0.
        if (pack.price > 0 && pack.coins > 0)
            packs.append(pack);
    }
    // Key order puts "type_12" before "type_6"; sorting by price 12 and 6 turns them round. The
    // sort is stable so that equal prices stay in key order.
    std::stable_sort(packs.begin(), packs.end(),
                     [](const Pack &a, const Pack &b) { return a.price < b.price; });
    QJsonArray list;
    for (const Pack &pack : std::as_const(packs))
        list.append(QJsonObject{{QStringLiteral("type"), pack.type},
                                {QStringLiteral("price"), pack.price},
                                {QStringLiteral("coins"), pack.coins}});
    return list;
}

// The pay text: "payInfo" of the data object, else the data itself when it is text.
QString payInfoOf(const Envelope &envelope)
{
    // When data is plain text, dataObject() is empty and so is this lookup, which leads to the
    // fallback below. If neither form is there the result is an empty string.
    const QString payInfo = envelope.dataObject().value(QLatin1String("payInfo")).toString();
    if (!payInfo.isEmpty())
        return payInfo;
    return envelope.body.value(QLatin1String("data")).toString();
}

// A phone number as the log shows it: the middle four digits hidden.
QString maskedPhone(const QString &phone)
{
    // In a shorter text the first three and last four characters would overlap, so none of it is
    // shown.
    if (phone.size() < 7)
        return QStringLiteral("****");
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

// Encodes a value so that it stays one part of a path: "a/b" becomes "a%2Fb" and can't add a level
// to the address.
QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

WalletApi::WalletApi(BackendClient *backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
{}

// The origin is read anew for each request, so setOrigin() affects the next call and not those
// already sent.
QNetworkRequest WalletApi::walletRequest(const QString &path, bool headers) const
{
    const QString origin = m_origin.isEmpty() ? buildconfig::walletOrigin() : m_origin;
    const QUrl url(origin + kWalletPrefix + path, QUrl::TolerantMode);
    // This variant goes out with a content type only and none of the back end's headers.
    if (!headers) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/json"));
        return request;
    }
    // Built with an empty path just to obtain the back end's headers; the address is then replaced
    // by the wallet's.
    QNetworkRequest request = m_backend->buildRequest(QString());
    request.setUrl(url);
    return request;
}

void WalletApi::fetchBalance()
{
    QNetworkReply *reply =
        m_backend->networkManager()->get(walletRequest(QStringLiteral("/user/assets/info")));
    // With `this` as context the handler is dropped if the WalletApi is destroyed first. The same
    // pattern serves every request below.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deletion waits for the event loop, so the reply can still be read in this handler, and
        // calling it first covers every early return.
        reply->deleteLater();
        const Envelope envelope = readEnvelope(reply);
        if (envelope.networkFailure) {
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 钱包余额网络错误:" << envelope.errorText;
            emit walletBalanceFailed(QStringLiteral("网络错误"));
            return;
        }
        if (!envelope.ok()) {
            const QString msg = envelope.msg(QStringLiteral("加载失败"));
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 钱包余额加载失败:" << servertext::logged(msg);
            emit walletBalanceFailed(msg);
            return;
        }
        const QJsonObject data = envelope.dataObject();
        qCDebug(lcWalletApi).noquote() << "[NimService] 钱包余额原始 data:"
                                       << servertext::logged(QString::fromUtf8(
                                              QJsonDocument(data).toJson(QJsonDocument::Compact)));
        // Earlier names win when the reply has several of them; see firstIntOf() for what counts
        // as a value.
        const int coins = firstIntOf(data, {"coinBalance", "balance", "coins", "coin", "coinNum",
                                            "gold", "goldNum", "amount"});
        const int diamonds =
            firstIntOf(data, {"diamondBalance", "diamond", "diamonds", "diamondNum"});
        qCDebug(lcWalletApi).noquote()
            << "[NimService] 钱包余额加载成功, coins:" << coins << "diamonds:" << diamonds;
        emit walletBalanceLoaded(coins, diamonds);
    });
}

void WalletApi::fetchCoinConfigs()
{
    QNetworkReply *reply = m_backend->networkManager()->get(
        walletRequest(QStringLiteral("/assets/order/coin-amt-configs")));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const Envelope envelope = readEnvelope(reply);
        if (envelope.networkFailure) {
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 充值档位配置网络错误:" << envelope.errorText;
            emit coinConfigsLoaded(false, QJsonArray(), QStringLiteral("网络错误"));
            return;
        }
        if (!envelope.ok()) {
            const QString msg = envelope.msg(QStringLiteral("加载失败"));
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 充值档位配置加载失败:" << servertext::logged(msg);
            emit coinConfigsLoaded(false, QJsonArray(), msg);
            return;
        }
        // Success with an empty list is possible, when no entry has both a price and coins above
        // 0. Listeners must not take `true` to mean there is something to sell.
        const QJsonArray packs = packList(envelope.dataObject());
        qCDebug(lcWalletApi).noquote()
            << "[NimService] 充值档位配置加载成功, count:" << packs.size();
        emit coinConfigsLoaded(true, packs, QStringLiteral("加载成功"));
    });
}

void WalletApi::createRechargeOrder(const QString &type, const QString &phone)
{
    // The two-argument arg() fills both places in one pass. Chained calls would search the already
    // inserted type again, and an escape in it such as "%2F" would be taken for the place marker
    // %2.
    QNetworkReply *reply = m_backend->networkManager()->get(walletRequest(
        QStringLiteral("/assets/order/create-pc-coin/%1/%2").arg(segment(type), segment(phone))));
    // The type and phone are captured for the log line only; the signal doesn't carry them.
    connect(reply, &QNetworkReply::finished, this, [this, reply, type, phone] {
        reply->deleteLater();
        const Envelope envelope = readEnvelope(reply);
        if (envelope.networkFailure) {
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 充值订单创建网络错误:" << envelope.errorText;
            emit rechargeOrderCreated(false, QString(),
                                      QStringLiteral("网络错误: ") + envelope.errorText);
            return;
        }
        if (!envelope.ok()) {
            const QString msg = envelope.msg(QStringLiteral("创建订单失败"));
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 充值订单创建失败:" << servertext::logged(msg);
            emit rechargeOrderCreated(false, QString(), msg);
            return;
        }
        qCDebug(lcWalletApi).noquote()
            << "[NimService] 充值订单创建成功, type:" << servertext::logged(type)
            << "phone:" << maskedPhone(phone);
        // The text may be empty even on success, when payInfoOf() finds neither form.
        emit rechargeOrderCreated(true, payInfoOf(envelope), QStringLiteral("订单创建成功"));
    });
}

void WalletApi::createMemberOrder(const QString &type, const QString &phone)
{
    QNetworkReply *reply = m_backend->networkManager()->get(
        walletRequest(QStringLiteral("/order/create-pc/%1/%2").arg(segment(type), segment(phone))));
    connect(reply, &QNetworkReply::finished, this, [this, reply, type, phone] {
        reply->deleteLater();
        const Envelope envelope = readEnvelope(reply);
        if (envelope.networkFailure) {
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 会员订单创建网络错误:" << envelope.errorText;
            emit memberOrderCreated(false, QString(),
                                    QStringLiteral("网络错误: ") + envelope.errorText);
            return;
        }
        // Only 200 will do here: a reply with code 0, which the other wallet calls accept, ends as
        // a failed order.
        if (!envelope.ok(false)) {
            const QString msg = envelope.msg(QStringLiteral("创建订单失败"));
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 会员订单创建失败:" << servertext::logged(msg);
            emit memberOrderCreated(false, QString(), msg);
            return;
        }
        qCDebug(lcWalletApi).noquote()
            << "[NimService] 会员订单创建成功, type:" << servertext::logged(type)
            << "phone:" << maskedPhone(phone);
        emit memberOrderCreated(true, payInfoOf(envelope), QStringLiteral("订单创建成功"));
    });
}

// Pages are requested independently and the signal doesn't say which page it holds, so a caller
// with two requests running can't tell their answers apart. For page 1 of 20 the body is
// {"pageNum":1,"pageSize":20}.
void WalletApi::fetchBillList(int pageNum, int pageSize)
{
    // Written by hand so that "pageNum" comes first.
    const QByteArray body =
        QStringLiteral("{\"pageNum\":%1,\"pageSize\":%2}").arg(pageNum).arg(pageSize).toUtf8();
    QNetworkReply *reply = m_backend->networkManager()->post(
        walletRequest(QStringLiteral("/user/assets/trans/page")), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const Envelope envelope = readEnvelope(reply);
        if (envelope.networkFailure) {
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 账单列表加载网络错误:" << envelope.errorText;
            emit billListLoaded(false, QJsonArray(), QStringLiteral("网络错误"));
            return;
        }
        if (!envelope.ok()) {
            const QString msg = envelope.msg(QStringLiteral("加载失败"));
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 账单列表加载失败:" << servertext::logged(msg);
            emit billListLoaded(false, QJsonArray(), msg);
            return;
        }
        // A missing "list" gives an empty array and still counts as success.
        const QJsonArray bills = envelope.dataObject().value(QLatin1String("list")).toArray();
        qCDebug(lcWalletApi).noquote() << "[NimService] 账单列表加载成功, count:" << bills.size();
        emit billListLoaded(true, bills, QStringLiteral("加载成功"));
    });
}

void WalletApi::fetchMemberConfigs()
{
    // The one wallet request sent without the back end's headers.
    QNetworkReply *reply = m_backend->networkManager()->get(
        walletRequest(QStringLiteral("/order/pc-im/member-configs"), false));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const Envelope envelope = readEnvelope(reply);
        if (envelope.networkFailure) {
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 会员配置加载网络错误:" << envelope.errorText;
            emit memberConfigsLoaded(false, QJsonArray(), QStringLiteral("网络错误"));
            return;
        }
        if (!envelope.ok()) {
            const QString msg = envelope.msg(QStringLiteral("加载失败"));
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 会员配置加载失败:" << servertext::logged(msg);
            emit memberConfigsLoaded(false, QJsonArray(), msg);
            return;
        }
        // Here data is itself the array, so dataObject() would come out empty.
        const QJsonArray configs = envelope.body.value(QLatin1String("data")).toArray();
        qCDebug(lcWalletApi).noquote() << "[NimService] 会员配置加载成功, count:" << configs.size();
        emit memberConfigsLoaded(true, configs, QStringLiteral("加载成功"));
    });
}

void WalletApi::queryPaymentOrder(const QString &orderId)
{
    // Built as JSON rather than by pasting text, so quotes or backslashes in the id are escaped.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("orderId"), orderId}})
                                .toJson(QJsonDocument::Indented);
    QNetworkReply *reply = m_backend->networkManager()->post(
        walletRequest(QStringLiteral("/wallet/queryOrder")), body);
    // The id is captured and sent back on failure too, so a listener can match each answer to its
    // query.
    connect(reply, &QNetworkReply::finished, this, [this, reply, orderId] {
        reply->deleteLater();
        const Envelope envelope = readEnvelope(reply);
        if (envelope.networkFailure) {
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 订单查询网络错误:" << envelope.errorText;
            emit paymentOrderQueried(false, orderId, QString(), QStringLiteral("网络错误"));
            return;
        }
        if (!envelope.ok()) {
            const QString msg = envelope.msg(QStringLiteral("查询失败"));
            qCDebug(lcWalletApi).noquote()
                << "[NimService] 订单查询失败:" << servertext::logged(msg);
            emit paymentOrderQueried(false, orderId, QString(), msg);
            return;
        }
        // A status that is not JSON text comes out empty, still with success.
        const QString status = envelope.dataObject().value(QLatin1String("status")).toString();
        qCDebug(lcWalletApi).noquote()
            << "[NimService] 订单查询成功, orderId:" << servertext::logged(orderId)
            << "status:" << servertext::logged(status);
        emit paymentOrderQueried(true, orderId, status, QStringLiteral("查询成功"));
    });
}

void WalletApi::fetchAiVoicePrice(const QString &accid)
{
    // This signal is sent before the call returns, unlike those that wait for a reply, so the
    // listener must be connected beforehand.
    if (accid.isEmpty()) {
        emit aiVoicePriceLoaded(false, 0);
        return;
    }
    QNetworkReply *reply = m_backend->networkManager()->get(
        m_backend->buildRequest(QStringLiteral("/friend/details/accid/%1").arg(segment(accid))));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        // Whatever goes wrong, from a failed transfer without a body to malformed JSON, ends as
        // empty objects, in which no price is found.
        const QJsonObject data =
            QJsonDocument::fromJson(bytes).object().value(QLatin1String("data")).toObject();
        const QJsonObject inner = data.value(QLatin1String("aiUserInfoResp")).toObject();
        // Four places are tried in turn, data before aiUserInfoResp, and the first price not below
        // 0 wins. A price of 0 is valid and stops the search: servicePrice 0 with voicePrice 5
        // reports success and 0.
        double price = priceOf(data, QStringLiteral("servicePrice"));
        if (price < 0)
            price = priceOf(data, QStringLiteral("voicePrice"));
        if (price < 0)
            price = priceOf(inner, QStringLiteral("servicePrice"));
        if (price < 0)
            price = priceOf(inner, QStringLiteral("service_price"));
        if (price < 0)
            emit aiVoicePriceLoaded(false, 0);
        else
            emit aiVoicePriceLoaded(true, price);
    });
}
