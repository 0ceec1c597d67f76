#include "mainwindow/MainWindow.h"

#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"
#include "mainwindow/ChatBackgroundDialog.h"
#include "mainwindow/ChatBackgroundStore.h"

// Chat backgrounds: the open conversation's background behind the transcript, and the dialog
// that picks one.

void MainWindow::applyChatBackground()
{
    if (!messageView)
        return;
    const QString account = NimService::instance()->currentUser.accid;
    messageView->setBackgroundImage(chatBackgroundFor(account, currentConversationId));
}

void MainWindow::showChatBackgroundDialog(const QString &key)
{
    ChatBackgroundDialog dialog(NimService::instance()->currentUser.accid, key, this);
    connect(&dialog, &ChatBackgroundDialog::changed, this, &MainWindow::applyChatBackground);
    dialog.exec();
}
