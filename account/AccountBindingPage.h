#pragma once

#include "account/AccountRules.h"
#include "account/ItemHost.h"

#include <QJsonArray>
#include <QWidget>

class AccountApi;
class QLineEdit;
class QVBoxLayout;

// "账号绑定": the bound phone numbers and e-mail addresses, unbound after a question, and a new
// one bound with the code the back end sends to it. The results of binding and of the code are
// toasted on the window while the page is shown; a binding that took opens the item again.
// An account has a handful of bindings, so every entry is a row of widgets.
class AccountBindingPage : public QWidget
{
    Q_OBJECT

public:
    AccountBindingPage(AccountApi *account, const ItemHost &host, QWidget *parent = nullptr);

private:
    struct Section
    {
        accountrules::BindingKind kind;
        QVBoxLayout *list = nullptr;
        QLineEdit *value = nullptr;
        QLineEdit *code = nullptr;
    };

    void buildSection(Section &section, QVBoxLayout *column);
    void sendCode(const Section &section);
    void bind(const Section &section);
    void showList(Section &section, bool success, const QJsonArray &entries);
    QWidget *entryRow(accountrules::BindingKind kind, const accountrules::BoundEntry &entry);
    void confirmUnbind(accountrules::BindingKind kind, int id);
    void toast(const QString &text);

    AccountApi *m_account = nullptr;
    ItemHost m_host;
    Section m_phone{accountrules::BindingKind::Phone};
    Section m_email{accountrules::BindingKind::Email};
};
