#pragma once

#include "account/PaymentFlow.h"
#include "account/WalletRules.h"

#include <QDialog>
#include <QJsonArray>
#include <QList>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class WalletApi;

// Buys coins: the balance, the packs on sale as cards of which one is selected, and a phone
// number; "立即支付" orders the selected pack and the order's payment page opens in the browser.
// Every answer it waits for is connected once with the dialog as context, and the dialog is
// deleted when it closes, so nothing answers into a closed dialog.
class RechargeDialog : public QDialog
{
    Q_OBJECT

public:
    // Builds the dialog on the built-in packs and asks for the balance and the packs on sale.
    // The phone number field starts with `phone`, the user's.
    RechargeDialog(WalletApi *wallet, const QString &phone, const PaymentSeams &seams,
                   QWidget *parent = nullptr);

    // Cards for the packs on offer; the first one selected.
    void rebuildCards();
    void selectPack(int index);
    void updateSelectionLabel();
    // "立即支付": checks the phone number and the selection, then orders the selected pack.
    void pay();

    const QList<walletrules::CoinPack> &packs() const { return m_packs; }
    QString selectedType() const { return m_selectedType; }

private:
    QWidget *buildBalanceRow();
    QWidget *buildPhoneRow(const QString &phone);
    QLayout *buildButtonRow();
    QWidget *buildCard(const walletrules::CoinPack &pack, int index);
    void requestBalance();
    void requestPacks();
    void onPacksLoaded(bool success, const QJsonArray &packs);
    void onRechargeOrderCreated(bool success, const QString &payInfo, const QString &msg);
    void warn(const QString &text);

    WalletApi *m_wallet = nullptr;
    PaymentSeams m_seams;
    QList<walletrules::CoinPack> m_packs;
    int m_selectedPrice = 0;
    int m_selectedCoins = 0;
    QString m_selectedType;
    QList<QWidget *> m_cards;
    QLabel *m_balanceLabel = nullptr;
    QGridLayout *m_cardGrid = nullptr;
    QLabel *m_selectionLabel = nullptr;
    QLineEdit *m_phoneEdit = nullptr;
    QPushButton *m_payButton = nullptr;
};
