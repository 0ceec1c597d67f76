#pragma once

#include "account/ItemHost.h"
#include "core/Records.h"

#include <QWidget>

class AccountApi;
class AvatarLoader;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// "个人信息": nickname, gender, area and introduction saved together; the avatar changed through
// an upload; rows that open the account number, bindings and keyword items. The save and the
// avatar change are answered to the window, so their toasts come even after the page has gone.
class ProfilePage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 44;

    ProfilePage(AccountApi *account, AvatarLoader *loader, const UserInfo &user,
                const ItemHost &host, QWidget *parent = nullptr);

private:
    QWidget *buildAvatarRow(const UserInfo &user);
    QWidget *buildRows(const UserInfo &user);
    QWidget *row(const QString &title, QWidget *value, const QString &tag);
    QLabel *valueLabel(const QString &text);
    QWidget *buildIntroduction(const UserInfo &user);
    QPushButton *buildSaveButton();
    void save();
    void changeAvatar();

    AccountApi *m_account = nullptr;
    AvatarLoader *m_loader = nullptr;
    ItemHost m_host;
    QLabel *m_avatar = nullptr;
    QLineEdit *m_nickname = nullptr;
    QComboBox *m_gender = nullptr;
    QLineEdit *m_area = nullptr;
    QTextEdit *m_introduction = nullptr;
    QPushButton *m_saveButton = nullptr;
};
