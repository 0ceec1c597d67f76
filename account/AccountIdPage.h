#pragma once

#include "account/ItemHost.h"
#include "core/Records.h"

#include <QWidget>

class AccountApi;
class QLineEdit;
class QPushButton;

// "Nuvarin号设置": the public account number, shown and saved. Only emptiness is judged here;
// the back end judges the rest. A saved number rebuilds the page.
class AccountIdPage : public QWidget
{
    Q_OBJECT

public:
    AccountIdPage(AccountApi *account, const UserInfo &user, const ItemHost &host,
                  QWidget *parent = nullptr);

private:
    void save();

    AccountApi *m_account = nullptr;
    ItemHost m_host;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_saveButton = nullptr;
};
