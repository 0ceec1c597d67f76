/*
 * Carries an answered wallet order through to payment, with message boxes and the browser on the
 * way. onMemberOrderCreated() sorts the answers and calls payInBrowser() when there is a pay text;
 * that one writes the page, opens it and reports through showBox(). Each outside step uses the
 * seam when it is set and the real thing otherwise.
 */
#include "account/PaymentFlow.h"

#include "account/PaymentPage.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "core/ServerText.h"

#include <QDesktopServices>
#include <QDialog>
#include <QPushButton>

namespace paymentflow {

namespace {

const QString kOpenedText = QStringLiteral("已打开支付页面，请在浏览器中完成支付。");

} // namespace

void showBox(const PaymentSeams &seams, QWidget *parent, QMessageBox::Icon icon,
             const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Without this, Qt would guess the format and could render a message that looks like HTML.
    box.setTextFormat(Qt::PlainText);
    if (seams.runBox)
        seams.runBox(box);
    else
        box.exec();
}

bool payInBrowser(const PaymentSeams &seams, QWidget *dialog, const QString &payInfo)
{
    const QString folder = seams.folder.isEmpty() ? paths::paymentPageDir() : seams.folder;
    // The current time in milliseconds becomes part of the page's file name.
    const QString page = paymentpage::write(folder, payInfo, clock::now().toMSecsSinceEpoch());
    if (page.isEmpty()) {
        showBox(seams, dialog, QMessageBox::Warning, QStringLiteral("支付失败"),
                QStringLiteral("支付页面无法保存，请稍后重试。"));
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(page);
    const bool opened = seams.openUrl ? seams.openUrl(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        showBox(seams, dialog, QMessageBox::Warning, QStringLiteral("支付失败"),
                QStringLiteral("无法打开浏览器，请稍后重试。"));
        return false;
    }
    showBox(seams, dialog, QMessageBox::Information, QStringLiteral("支付"), kOpenedText);
    // True means only that the page was opened; whether the payment went through is not known
    // here.
    return true;
}

void onMemberOrderCreated(const PaymentSeams &seams, QDialog *dialog, QPushButton *confirm,
                          bool success, const QString &payInfo, const QString &msg)
{
    // Done before any box appears, so each outcome leaves the button usable.
    confirm->setEnabled(true);
    confirm->setText(QStringLiteral("确认购买"));
    if (!success) {
        showBox(seams, dialog, QMessageBox::Warning, QStringLiteral("购买失败"),
                servertext::shown(msg));
        return;
    }
    if (payInfo.isEmpty()) {
        showBox(seams, dialog, QMessageBox::Information, QStringLiteral("成功"),
                QStringLiteral("订单已创建，请在App内完成支付。"));
    } else if (!payInBrowser(seams, dialog, payInfo)) {
        // payInBrowser() has already told the person what failed, and the dialog stays open for
        // another try.
        return;
    }
    dialog->accept();
}

} // namespace paymentflow
