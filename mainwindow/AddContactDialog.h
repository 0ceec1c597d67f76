#pragma once

#include <QDialog>
#include <QMetaObject>

class Contacts;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The add-contact dialog: checks the typed phone, account number or e-mail, searches the user and
// sends one friend request on a hit, then accepts. A miss leaves it open for another try.
class AddContactDialog : public QDialog
{
    Q_OBJECT

public:
    AddContactDialog(Contacts *contacts, QWidget *parent);

private:
    QLineEdit *addField(QVBoxLayout *layout, const QString &caption, const QString &placeholder,
                        const char *objectName);
    void confirm();
    void onSearchResult(bool success, const QString &accid, const QString &nickname,
                        const QString &msg, const QString &typedName, const QString &keyword,
                        int addMethod);
    void warn(const QString &title, const QString &text);

    Contacts *m_contacts;
    QLineEdit *nameEdit = nullptr;
    QLineEdit *phoneEdit = nullptr;
    QLineEdit *accountEdit = nullptr;
    QLineEdit *emailEdit = nullptr;
    QPushButton *confirmBtn = nullptr;
    // The one search this dialog waits for; it takes a single result.
    QMetaObject::Connection pendingSearch;
};
