#pragma once

#include "core/Records.h"
#include "mainwindow/RowPainter.h"

#include <QMap>
#include <QWidget>

class ContactListDelegate;
class Contacts;
class ContactListModel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;

// The contacts column: a search field, the team buttons, the registration tabs and the friends
// grouped under letter headers, with a letter bar that scrolls to a group. Every fill reads the
// service's list afresh, so a row's place is its friend's place in that list.
class ContactsPane : public QWidget
{
    Q_OBJECT

public:
    explicit ContactsPane(Contacts *contacts, QWidget *parent = nullptr);

    // Friends with a picture take it from `picture`; without one they keep their initial.
    // avatarArrived repaints them when a picture comes.
    void setAvatarPicture(rowpaint::AvatarPicture picture);
    void avatarArrived(const QString &url);
    // Fills the list from the service's friends under the current tab and search text.
    void reload();
    // Announces the friend at `index` of the service's list; an index outside it does nothing.
    void activateFriend(int index);
    // What the search field holds, trimmed.
    QString searchText() const;

signals:
    void friendActivated(const FriendInfo &info);
    void addFriendRequested();
    void createTeamRequested();
    void myTeamsRequested();

private:
    QWidget *buildHeader();
    QWidget *buildTeamButtons();
    QWidget *buildTabs();
    QWidget *buildListRow();
    void connectService();
    void selectTab(int tab);
    void updateTabStyles();
    void rebuildLetterBar(const QStringList &keys);
    void scrollToHeader(int headerRow);

    Contacts *m_contacts = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    int m_filter = 0;
    QList<QPushButton *> m_tabs;
    QListView *m_friendList = nullptr;
    ContactListModel *m_model = nullptr;
    ContactListDelegate *m_delegate = nullptr;
    QWidget *m_letterIndexBar = nullptr;
    QVBoxLayout *m_letterIndexLayout = nullptr;
    // group key -> row of its header in the list
    QMap<QString, int> m_letterRows;
};
