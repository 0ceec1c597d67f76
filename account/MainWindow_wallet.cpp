/*
 * Opens the recharge dialog for the signed-in user and hands it the callbacks and folder the
 * payment flow uses to show message boxes and open links.
 */
#include "mainwindow/MainWindow.h"

#include "account/PaymentFlow.h"
#include "account/RechargeDialog.h"
#include "core/Paths.h"
#include "core/Session.h"
#include "mainwindow/MainWindowSeams.h"

// The wallet dialogs: a new one at each opening, deleted when it closes.

PaymentSeams MainWindow::paymentSeams() const
{
    PaymentSeams seams;
    seams.runBox = [](QMessageBox &box) { return mainseams::run(box); };
    seams.openUrl = [](const QUrl &url) { return mainseams::openUrl(url); };
    seams.folder = paths::paymentPageDir();
    return seams;
}

void MainWindow::showRechargeDialog(const QString &text)
{
    Q_UNUSED(text)
    auto *dialog = new RechargeDialog(m_services.wallet, m_services.session->user().username,
                                      paymentSeams(), this);
    // exec() runs its own event loop, so this call returns only after the dialog has closed.
    dialog->exec();
}
