#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the memo and AI-circle routes keep for one account.
struct FakeMemoFolder
{
    int folderId = 0;
    QString name;
};

struct FakeMemo
{
    int memoId = 0;
    int folderId = 0; // 0: in no folder
    QString title;
    QString summary;
    QString detail;
    QString createDate; // "yyyy-MM-ddTHH:mm:ss"
};

struct FakePostReply
{
    QString nickName;
    QString content;
};

struct FakePost
{
    int commentId = 0;
    int authorUserId = 0;
    QString userName;
    QString content;
    QString createTime; // "yyyy-MM-ddTHH:mm:ss"
    QStringList imgPathList;
    QList<FakePostReply> replies;
};

struct FakeMemoBook
{
    QList<FakeMemoFolder> folders;
    QList<FakeMemo> memos; // oldest first
    QList<FakePost> posts; // oldest first
};
