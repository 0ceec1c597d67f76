#pragma once

#include "core/Records.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class SlicedBuild;

// The "Me" column: the signed-in user's profile card, the menu of account and settings items,
// and the logout button. It only asks: the window opens the items and logs out.
class MePage : public QWidget
{
    Q_OBJECT

public:
    // Puts a picture into a label: (label, url, fallback text, size).
    using AvatarFill = std::function<void(QLabel *, const QString &, const QString &, int)>;

    static constexpr int kAvatarSize = 56;

    explicit MePage(AvatarFill fillAvatar, QWidget *parent = nullptr);

    // Shows the user's nickname, avatar and account number.
    void setUser(const UserInfo &user);
    // The menu's rows are built in slices from the first show on; false until the last is in.
    bool isBuilt() const;

signals:
    // A menu row or the profile card (settingsrules::kProfileTag) was clicked.
    void itemRequested(const QString &tag);
    void logoutRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildProfileCard();
    QWidget *buildMenu();
    QWidget *buildLogoutArea();

    AvatarFill m_fillAvatar;
    SlicedBuild *m_build = nullptr;
    bool m_buildStarted = false;
    QLabel *m_avatarLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_accountLabel = nullptr;
};
