#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A contact of a back-end account.
struct FakeFriend
{
    int friendId = 0;
    QString accid;
    QString nickName;
    QString noteName;
    QString username;
    QString icon;
    int status = 0; // 1 online
    QString remark;
    QStringList phones;
    QStringList emails;
    bool blacklisted = false;
};

struct FakeDevice
{
    int id = 0;
    bool present = false;
    QString model;
    QString sysVersion;
    int clientType = 3;
    bool signedIn = true;
};

// What the account-settings and contact calls change for one account.
struct FakeAccountSettings
{
    QList<FakeFriend> friends;
    QList<FakeDevice> devices;
    QList<QPair<int, QString>> phones; // id, number
    QList<QPair<int, QString>> emails; // id, address
    QStringList keywords;
    QString bindCode = QStringLiteral("123456"); // accepted by the bind calls
    bool realNamePassed = false;
    // Result queries of the started real-name check; from this many on it passes (0: only
    // realNamePassed decides).
    int realNamePolls = 0;
    int realNamePassAfterPolls = 0;
};
