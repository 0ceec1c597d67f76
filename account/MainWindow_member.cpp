/*
 * Creates the member pages and the purchase dialog from the window's services and links them.
 * showMemberCenter() connects its page's signals first, which lead on to the recharge dialog and
 * to showBillList(), then starts the balance load and places the page. The purchase dialog is not
 * placed like the pages but runs modally until it is closed.
 */
#include "mainwindow/MainWindow.h"

#include "account/BillListPage.h"
#include "account/MemberCenterPage.h"
#include "account/MemberPurchaseDialog.h"
#include "account/PaymentFlow.h"
#include "core/Session.h"

// The member centre and the bill list, placed where the settings items go, and the membership
// purchase dialog.

void MainWindow::showMemberCenter()
{
    // Without real-name authentication no page is created and the current one stays.
    if (!requireRealNameAuth())
        return;
    auto *page = new MemberCenterPage(m_services.wallet, m_services.session->user());
    connect(page, &MemberCenterPage::rechargeRequested, this, [this] { showRechargeDialog(); });
    connect(page, &MemberCenterPage::billsRequested, this, &MainWindow::showBillList);
    page->loadBalance();
    placeSettingsItem(page);
}

void MainWindow::showBillList()
{
    auto *page = new BillListPage(m_services.wallet);
    placeSettingsItem(page);
    page->load();
}

void MainWindow::showMemberPurchaseDialog(QWidget *parent, const QString &type, const QString &name,
                                          double listPrice, double price)
{
    auto *dialog = new MemberPurchaseDialog(m_services.wallet, m_services.session->user().username,
                                            paymentSeams(), type, name, listPrice, price, parent);
    dialog->exec();
}
