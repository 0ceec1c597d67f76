#pragma once

#include "account/PaymentFlow.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class WalletApi;

// Buys a membership: its name and price (the list price struck through when it differs), a
// phone number filled with the user's, and "确认购买 ¥<price>", which orders it; the order's
// payment page opens in the browser. The answer is connected once with the dialog as context,
// and the dialog is deleted when it closes.
class MemberPurchaseDialog : public QDialog
{
    Q_OBJECT

public:
    MemberPurchaseDialog(WalletApi *wallet, const QString &phone, const PaymentSeams &seams,
                         const QString &type, const QString &name, double listPrice, double price,
                         QWidget *parent = nullptr);

    // "确认购买": checks the phone number, then orders the membership.
    void confirm();

private:
    QWidget *buildPriceCard(double listPrice, double price);
    void warn(const QString &text);

    WalletApi *m_wallet = nullptr;
    PaymentSeams m_seams;
    QString m_type;
    QLineEdit *m_phoneEdit = nullptr;
    QPushButton *m_confirmButton = nullptr;
};
