/*
 * Points the process-wide key store, service address and dialog seams at objects a test controls,
 * and offers helpers to fill in and inspect the dialog. The back end has to listen before its base
 * URL is handed to the service.
 */
#include "support/LoginDialogFixture.h"

#include <QTest>

namespace testsupport {

LoginDialogFixture::LoginDialogFixture()
{
    auto store = std::make_unique<MemoryKeyStore>();
    // Taken before the move, since ownership then passes to KeyStore and this pointer only
    // observes.
    keyStore = store.get();
    KeyStore::setCurrent(std::move(store));
    backend.listenLocal(0);
    NimService::instance()->setBaseUrls({backend.baseUrl()});
    LoginDialogSeams seams;
    // The seams capture the fixture and read its fields when called, so a test can change an
    // answer after construction.
    seams.askQuestion = [this](QWidget *, const QString &, const QString &) {
        ++questionsAsked;
        return questionAnswer;
    };
    seams.chooseFile = [this](QWidget *, const QString &, const QString &) { return chosenFile; };
    seams.openUrl = [this](const QUrl &url) {
        openedUrls.append(url);
        return true;
    };
    // Returns at once with 0, the value of QDialog::Rejected, while the child dialog is still
    // open.
    seams.runChildDialog = [](QDialog &dialog) {
        dialog.show();
        return 0;
    };
    LoginDialog::setSeams(seams);
}

LoginDialogFixture::~LoginDialogFixture()
{
    LoginDialog::setSeams(LoginDialogSeams());
    // A fresh store replaces the one `keyStore` points to, so keys do not carry over into the next
    // test.
    KeyStore::setCurrent(std::make_unique<MemoryKeyStore>());
}

int LoginDialogFixture::requestCount(const QByteArray &method, const QString &path) const
{
    return backend.requestsTo(method, path).size();
}

void fill(QLineEdit *field, const QString &text)
{
    field->clear();
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(field, text);
    else
        field->insert(text);
}

void tickAgreement(const LoginDialog &dialog)
{
    child<QCheckBox>(&dialog, "agreementBox")->setChecked(true);
}

QList<QLabel *> toastsOn(const QWidget *window)
{
    QList<QLabel *> toasts;
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("ToastLabel"))) {
        if (label->isVisible())
            toasts.append(label);
    }
    return toasts;
}

} // namespace testsupport
