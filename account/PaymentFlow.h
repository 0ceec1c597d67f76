#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <functional>

class QDialog;
class QPushButton;
class QWidget;

// What the wallet dialogs ask of the person and the desktop: message boxes, the browser and the
// folder of payment pages. The window fills it in; tests answer in its place.
struct PaymentSeams
{
    std::function<int(QMessageBox &box)> runBox;  // empty: the box's exec()
    std::function<bool(const QUrl &url)> openUrl; // empty: the desktop's default handler
    QString folder;                               // empty: paths::paymentPageDir()
};

// The steps the recharge and membership dialogs share once an order is answered.
namespace paymentflow {

// A box on `parent` with one OK button; the text is shown as plain text.
void showBox(const PaymentSeams &seams, QWidget *parent, QMessageBox::Icon icon,
             const QString &title, const QString &text);

// Writes the order's payment page, has the browser open it and tells the person to pay there.
// When the page cannot be written or opened, an error box says so in place of that and false
// comes back.
bool payInBrowser(const PaymentSeams &seams, QWidget *dialog, const QString &payInfo);

// The membership order's answer, for the purchase dialog that asked (connected once, with the
// dialog as context): the confirm button is usable again; a pay text opens its page, an empty
// one says the order waits in the app, and either accepts the dialog; a failure keeps it open.
void onMemberOrderCreated(const PaymentSeams &seams, QDialog *dialog, QPushButton *confirm,
                          bool success, const QString &payInfo, const QString &msg);

} // namespace paymentflow
