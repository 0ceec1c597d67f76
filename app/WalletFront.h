#pragma once

#include <QString>

class WalletApi;

// NimService's forwarders to the wallet and membership (app/NimService_wallet.cpp).
class WalletFront
{
public:
    explicit WalletFront(WalletApi *wallet)
        : m_wallet(wallet)
    {}

    // Wallet and membership (app/NimService_wallet.cpp): single requests on the network
    // manager to the fixed wallet addresses under walletOrigin, each answered by its signal.
    void fetchWalletBalance();
    void fetchCoinConfigs();
    void createRechargeOrder(const QString &type, const QString &phone);
    void fetchBillList(int pageNum, int pageSize);
    void fetchAiVoicePrice(const QString &accid);
    void fetchMemberConfigs();
    void createMemberOrder(const QString &type, const QString &phone);
    void queryPaymentOrder(const QString &orderId);

protected:
    WalletApi *const m_wallet;
};
