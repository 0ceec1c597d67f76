#pragma once

#include "app/NimService.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "core/MemoryKeyStore.h"
#include "devserver/FakeBackend.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QUrl>

namespace testsupport {

// The login dialog's surroundings made small: the stand-in back end behind the service, an
// in-memory key store, and answers for the question box, the file chooser and the browser.
// Child dialogs are shown without a nested event loop so tests can drive them.
class LoginDialogFixture
{
public:
    LoginDialogFixture();
    ~LoginDialogFixture();

    FakeBackend backend;
    MemoryKeyStore *keyStore = nullptr;
    QMessageBox::StandardButton questionAnswer = QMessageBox::Yes;
    int questionsAsked = 0;
    QString chosenFile;
    QList<QUrl> openedUrls;

    int requestCount(const QByteArray &method, const QString &path) const;
};

// The services start-up hands the dialog.
inline LoginServices loginServices()
{
    return startup::loginServices(NimService::instance());
}

template<typename T>
T *child(const QObject *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

inline QLineEdit *edit(const QObject *parent, const char *name)
{
    return child<QLineEdit>(parent, name);
}
inline QPushButton *button(const QObject *parent, const char *name)
{
    return child<QPushButton>(parent, name);
}
inline QLabel *label(const QObject *parent, const char *name)
{
    return child<QLabel>(parent, name);
}
// Types into a field key by key where the test keyboard has the keys; other text (Chinese) goes
// in as an input method would put it.
void fill(QLineEdit *field, const QString &text);
void tickAgreement(const LoginDialog &dialog);

// Visible toasts shown on a window, in the order they were created.
QList<QLabel *> toastsOn(const QWidget *window);

} // namespace testsupport
