#pragma once

#include "core/Records.h"
#include "mainwindow/AvatarFill.h"

#include <QDialog>
#include <QHash>

class Contacts;

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;

// Names a new team and picks its members among the registered contacts. The dialog only
// collects; whoever runs it sends the request once it is accepted.
class CreateTeamDialog : public QDialog
{
    Q_OBJECT

public:
    using AvatarLoader = AvatarFill;

    CreateTeamDialog(Contacts *contacts, const QList<FriendInfo> &friends, AvatarLoader loadAvatar,
                     QWidget *parent);

    // The name typed, trimmed.
    QString teamName() const;
    // Account ids of the ticked contacts, hidden rows included, in list order.
    QStringList members() const;

private:
    void fillFriends(const QList<FriendInfo> &friends);
    void filter(const QString &keyword);
    void updateChips();
    void submit();
    void warn(const QString &text);

    Contacts *const m_contacts;
    AvatarLoader loadAvatar;
    QHash<QString, FriendInfo> friendsById;
    QLineEdit *nameEdit = nullptr;
    QListWidget *friendList = nullptr;
    QLabel *countLabel = nullptr;
    QHBoxLayout *chipLayout = nullptr;
};
