#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

class BackendClient;
class QNetworkRequest;

// The wallet and membership: balances, coin packs, recharge and membership orders, bills and the
// AI voice price. Single requests on the back end's network manager to the fixed wallet addresses
// under the wallet origin, each answered by its signal.
class WalletApi : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(WalletApi)

public:
    explicit WalletApi(BackendClient *backend, QObject *parent = nullptr);

    void fetchBalance();
    void fetchCoinConfigs();
    void createRechargeOrder(const QString &type, const QString &phone);
    void fetchBillList(int pageNum, int pageSize);
    void fetchAiVoicePrice(const QString &accid);
    void fetchMemberConfigs();
    void createMemberOrder(const QString &type, const QString &phone);
    void queryPaymentOrder(const QString &orderId);

    // Scheme, host and port of the wallet addresses; empty means the build setting.
    QString origin() const { return m_origin; }
    void setOrigin(const QString &origin) { m_origin = origin; }

signals:
    void walletBalanceLoaded(int coins, int diamonds);
    // The balance could not be read: a failure, not an empty wallet.
    void walletBalanceFailed(const QString &msg);
    void aiVoicePriceLoaded(bool success, double price);
    void coinConfigsLoaded(bool success, const QJsonArray &packs, const QString &msg);
    void memberConfigsLoaded(bool success, const QJsonArray &configs, const QString &msg);
    void memberOrderCreated(bool success, const QString &payInfo, const QString &msg);
    void rechargeOrderCreated(bool success, const QString &payInfo, const QString &msg);
    void paymentOrderQueried(bool success, const QString &orderId, const QString &status,
                             const QString &msg);
    void billListLoaded(bool success, const QJsonArray &bills, const QString &msg);

private:
    friend class NimService; // binds its named field to the origin

    // A request to a wallet address, with the back end's headers unless `headers` is false.
    QNetworkRequest walletRequest(const QString &path, bool headers = true) const;

    BackendClient *const m_backend;
    QString m_origin;
};
