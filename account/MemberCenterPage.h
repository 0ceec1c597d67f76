#pragma once

#include "core/Records.h"

#include <QWidget>

class QLabel;
class WalletApi;

// The member centre: the user, the coin and diamond balances, the coin recharge and the way to
// the bills. The balances show "..." until loadBalance() is answered.
class MemberCenterPage : public QWidget
{
    Q_OBJECT

public:
    MemberCenterPage(WalletApi *wallet, const UserInfo &user, QWidget *parent = nullptr);

    // Asks for the balance; the answer is dropped with the page. A balance that could not be
    // read shows a failure text, not 0.
    void loadBalance();

signals:
    void rechargeRequested();
    void billsRequested();

private:
    QWidget *buildUserCard(const UserInfo &user);
    QWidget *buildCoinCard();
    QWidget *buildDiamondCard();
    QWidget *buildBillsRow();

    WalletApi *m_wallet = nullptr;
    QLabel *m_coinValue = nullptr;
    QLabel *m_diamondValue = nullptr;
};
