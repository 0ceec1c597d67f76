/*
 * Hands balance, price, order and bill requests to m_wallet and re-emits its signals from the
 * service. None of the methods returns a value, so balances, lists and orders arrive through the
 * signals joined in wireWallet.
 */
#include "app/NimService.h"

#include "account/WalletApi.h"

// The wallet and membership, answered by WalletApi.

void NimService::wireWallet()
{
    connect(m_wallet, &WalletApi::walletBalanceLoaded, this, &NimService::walletBalanceLoaded);
    // The balance has its own failure signal next to the loaded one. A view waiting for a balance
    // should listen to both, or it would go on waiting after a failure.
    connect(m_wallet, &WalletApi::walletBalanceFailed, this, &NimService::walletBalanceFailed);
    connect(m_wallet, &WalletApi::aiVoicePriceLoaded, this, &NimService::aiVoicePriceLoaded);
    connect(m_wallet, &WalletApi::coinConfigsLoaded, this, &NimService::coinConfigsLoaded);
    connect(m_wallet, &WalletApi::memberConfigsLoaded, this, &NimService::memberConfigsLoaded);
    connect(m_wallet, &WalletApi::memberOrderCreated, this, &NimService::memberOrderCreated);
    connect(m_wallet, &WalletApi::rechargeOrderCreated, this, &NimService::rechargeOrderCreated);
    connect(m_wallet, &WalletApi::paymentOrderQueried, this, &NimService::paymentOrderQueried);
    connect(m_wallet, &WalletApi::billListLoaded, this, &NimService::billListLoaded);
}

// The name differs from the method it calls, fetchBalance, unlike the other forwards here.
void WalletFront::fetchWalletBalance()
{
    m_wallet->fetchBalance();
}

void WalletFront::fetchCoinConfigs()
{
    m_wallet->fetchCoinConfigs();
}

// Takes the same two QString arguments as createMemberOrder, type first, so mixing up the methods
// or the arguments still compiles. The results stay apart as rechargeOrderCreated and
// memberOrderCreated.
void WalletFront::createRechargeOrder(const QString &type, const QString &phone)
{
    m_wallet->createRechargeOrder(type, phone);
}

void WalletFront::fetchBillList(int pageNum, int pageSize)
{
    m_wallet->fetchBillList(pageNum, pageSize);
}

void WalletFront::fetchAiVoicePrice(const QString &accid)
{
    m_wallet->fetchAiVoicePrice(accid);
}

void WalletFront::fetchMemberConfigs()
{
    m_wallet->fetchMemberConfigs();
}

void WalletFront::createMemberOrder(const QString &type, const QString &phone)
{
    m_wallet->createMemberOrder(type, phone);
}

// Asks once per call and sets up no repetition here, so a caller that waits for a payment has to
// call again itself.
void WalletFront::queryPaymentOrder(const QString &orderId)
{
    m_wallet->queryPaymentOrder(orderId);
}
