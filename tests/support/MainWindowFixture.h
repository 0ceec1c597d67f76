#pragma once

#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "mainwindow/MainWindow.h"
#include "support/HangLimit.h"
#include "support/LoginDialogFixture.h"

#include <memory>

namespace testsupport {

// A signed-in main window, reached through the real login road: the stand-in back end holds the
// account and its friends, our IM layer holds its conversations, the login dialog is filled in
// and clicked as a user would. Page tests build on it.
class MainWindowFixture
{
public:
    // Account, friends and sessions; call signIn() and then createWindow().
    MainWindowFixture();
    ~MainWindowFixture();

    // Signs in with the login dialog, then waits for the IM login and both lists.
    bool signIn();
    // Drives an open login dialog to an accepted sign-in and waits as signIn() does; returns the
    // dialog's result.
    int signInThrough(LoginDialog &dialog);
    // A new main window, shown and laid out.
    MainWindow *createWindow();
    // A new window over an empty message cache, once our IM layer has settled; the layer's
    // recorded calls start afresh. Null when the window did not come up.
    MainWindow *freshWindow();
    // A text from the peer to the signed-in account, through our IM layer, later than every text
    // injected before; true once every callback of it has run.
    bool injectPeerText(const QString &peer, const QString &msgId, const QString &text);
    // The same text in the order the IM server's push brings it: the engine announces the
    // message's session first, and the window merges it in a turn of its own before the notice of
    // the message comes. True once every callback of it has run.
    bool injectPeerTextSessionFirst(const QString &peer, const QString &msgId, const QString &text);
    // A team session at the top of the IM layer's list; true once the service lists it as a
    // team conversation.
    bool addTeamSession(const QString &teamId);

    // The friends as back-end accounts too, each with the token "tk-<accid>", so processes of
    // their own sign in to the IM service as them.
    void addFriendAccounts();
    // A second person on this machine, the first friend: signed in to the back end and to our IM
    // layer's second client with a service of its own, the fixture's account among its friends.
    // True once signed in to the IM layer.
    bool signInSecond();
    // A window of the second person's own, on the second service, shown and laid out.
    MainWindow *createSecondWindow();

    template<typename T>
    T *find(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    LoginDialogFixture login;
    FakeAccount account;
    // The friends on the back end, which are also the peers of the IM sessions, newest first.
    QList<FakeFriend> friends;
    std::unique_ptr<MainWindow> window;
    FakeAccount secondAccount;
    std::unique_ptr<NimService> secondService;
    std::unique_ptr<MainWindow> secondWindow;

private:
    qint64 lastInjectedTime = 0;
};

// No reply of the signed-in service's network manager is still running: tests that share one
// window wait for it, so a previous test's answer cannot take the next test's injected faults.
bool noReplyRunning();

// The open chat of `conversationId` holds its first page and has drawn it: the store's rows come
// in a later turn. Waits for it up to `limitMs`.
bool firstPageShown(const QString &conversationId, int limitMs = kTryLimitMs);

// A record as the message service announces it to the chat page: without a time, so the page
// draws it at its arrival; a peer's is received, the user's own sent.
MessageInfo liveRecord(const QString &conversationId, const QString &msgId, const QString &content,
                       const QString &senderId, bool isSelf = false,
                       const QString &kind = QStringLiteral("text"));

} // namespace testsupport
