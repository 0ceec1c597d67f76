#pragma once

#include <QJsonArray>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class WalletApi;

// The user's latest bills: one page of memberrules::kBillPageSize, a row each, loaded once by
// load(); no paging and no refresh. "加载中..." until the answer, which is dropped with the page.
class BillListPage : public QWidget
{
    Q_OBJECT

public:
    explicit BillListPage(WalletApi *wallet, QWidget *parent = nullptr);

    void load();

private:
    void onBills(bool success, const QJsonArray &bills, const QString &msg);

    WalletApi *m_wallet = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_status = nullptr;
};
