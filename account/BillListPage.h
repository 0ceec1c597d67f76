#pragma once

#include <QJsonArray>
#include <QWidget>

class NimService;
class QLabel;
class QVBoxLayout;

// The user's latest bills: one page of memberrules::kBillPageSize, a row each, loaded once by
// load(); no paging and no refresh. "加载中..." until the answer, which is dropped with the page.
class BillListPage : public QWidget
{
    Q_OBJECT

public:
    explicit BillListPage(NimService *service, QWidget *parent = nullptr);

    void load();

private:
    void onBills(bool success, const QJsonArray &bills, const QString &msg);

    NimService *m_service = nullptr;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_status = nullptr;
};
