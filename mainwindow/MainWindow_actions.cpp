/*
 * Carries out what is chosen in a message's menu and applies later recall and team news to the
 * open chat. onMessageAction branches on the action's name and either calls the IM service
 * directly or hands over to replyToMessage or forwardMessage. A recall is completed in two steps:
 * the request goes out here, and the row leaves the transcript only when a result handler runs.
 * The handlers compare their id with currentConversationId before they touch the transcript or
 * title, because news can concern a chat that is not open.
 */
#include "mainwindow/MainWindow.h"

#include "chatview/BubbleMenu.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"
#include "core/ToastManager.h"

#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace receiverules;

// What a bubble's menu asks of the open chat, the outcome of recalls, and the team notices that
// change what the chat shows.

namespace {

constexpr int kForwardWidth = 280;
constexpr int kForwardHeight = 400;

void toast(QWidget *window, const QString &text, int kind)
{
    ToastManager::instance()->showToast(text, kind, window);
}

} // namespace

void MainWindow::onMessageAction(const QString &action, const QString &msgId,
                                 const QString &content, bool isSelf, const QString &msgType)
{
    if (currentConversationId.isEmpty())
        return;
    NimService *service = NimService::instance();
    // The list is kept in a local variable because entry is a pointer looked up in it and is read
    // afterwards. A conversation that is not found is treated as one-to-one.
    const QList<ConversationInfo> conversations = service->getConversationList();
    const ConversationInfo *entry = conversationFor(currentConversationId, conversations);
    const bool isTeam = entry && entry->isTeam;

    if (action == QLatin1String("delete")) {
        if (msgId.isEmpty()) {
            toast(this, QStringLiteral("该消息暂不支持删除"), ToastManager::Info);
            return;
        }
        service->deleteMessage(currentConversationId, msgId, isTeam);
        // The row goes at once, without waiting for an answer from the service. A recall differs:
        // its row stays until onOwnRecallResult reports success.
        messageView->removeMessage(msgId);
    } else if (action == QLatin1String("recall")) {
        // Whether the time for a recall is over is the IM service's decision.
        if (msgId.isEmpty() || !isSelf) {
            toast(this, QStringLiteral("仅可撤回本人两分钟内的消息"), ToastManager::Info);
            return;
        }
        service->recallMessage(currentConversationId, msgId, isTeam);
    } else if (action == QLatin1String("memo")) {
        // Title and text come from the open chat and the bubble, so no message id is needed here,
        // unlike for delete and recall.
        service->saveMemo(memoTitle(currentConversationName), content);
    } else if (action == QLatin1String("reply")) {
        replyToMessage(msgId, content, isSelf, msgType);
    } else if (action == QLatin1String("forward")) {
        forwardMessage(content, msgType);
    } else if (action == QLatin1String("multiselect")) {
        toast(this, QStringLiteral("多选功能开发中"), ToastManager::Info);
    }
}

// Prepares a reply but sends nothing. With a message id it fills pendingReply and shows the bar
// above, replacing a reply chosen earlier; showChatWindow cancels it when a chat is opened, so it
// cannot follow the user into another one.
void MainWindow::replyToMessage(const QString &msgId, const QString &content, bool isSelf,
                                const QString &msgType)
{
    if (!messageInput)
        return;
    const QString quoted = quoteText(msgType, content);
    if (msgId.isEmpty()) {
        // Nothing to point the reply at: the quote goes into the text, which stays.
        messageInput->insertText(inlineQuote(quoted));
    } else {
        // The same sender name and shortened text go into both pendingReply and the bar, so what
        // the user sees is what the reply carries.
        const QString from = replyFrom(isSelf, currentConversationName);
        pendingReply = QJsonObject{{QStringLiteral("msgId"), msgId},
                                   {QStringLiteral("from"), from},
                                   {QStringLiteral("content"), quoted}};
        replyLabel->setText(replyBarText(from, quoted));
        replyBar->show();
    }
    messageInput->setFocus(Qt::OtherFocusReason);
}

// Asks for a target conversation in a modal dialog, sends the content there as a new message, and
// reports the outcome in a toast. The open chat need not be the target.
void MainWindow::forwardMessage(const QString &content, const QString &msgType)
{
    // The menu does not offer it; a message that cannot travel as its own kind is not sent.
    if (!bubblemenu::offersForward(msgType, content)) {
        qDebug().noquote() << "[MainWindow] 不支持转发的消息类型:" << msgType;
        return;
    }
    NimService *service = NimService::instance();
    // The dialog lives on the stack and owns the list, button and layout, so they all go when the
    // method returns. The list must therefore be read before that.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("forwardDialog"));
    dialog.setWindowTitle(QStringLiteral("转发到"));
    dialog.resize(kForwardWidth, kForwardHeight);
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("forwardList"));
    for (const ConversationInfo &c : service->getConversationList()) {
        auto *item = new QListWidgetItem(c.name.isEmpty() ? c.conversationId : c.name, list);
        // The row's text may be a name, which two conversations can share, so the id travels with
        // the item and is what the target is read from.
        item->setData(Qt::UserRole, c.conversationId);
    }
    auto *button = new QPushButton(QStringLiteral("转发"), &dialog);
    button->setObjectName(QStringLiteral("forwardButton"));
    layout->addWidget(list);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    // Accepting is not enough: the button can be clicked with no row current, for example when the
    // list is empty, and currentItem() would then be null below.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return;

    const QString target = list->currentItem()->data(Qt::UserRole).toString();
    const MsgType type = msgType == QLatin1String("image") ? MsgType::Image : MsgType::Text;
    // For an image the content doubles as the file to send; for text the file stays empty. Kinds
    // other than "image" are sent as text, which is why offersForward has to filter them
    // beforehand.
    const QString file = type == MsgType::Image ? content : QString();
    QString msgId;
    const bool sent = service->sendMessage(target, content, type, file, QString(), QJsonObject(),
                                           {}, false, &msgId);
    // Uses the id that sendMessage wrote to msgId, so it must follow the call. It runs for a
    // failed send as well; sent only selects the toast.
    echoOwnMessage(target, msgId, type, file);
    if (sent)
        toast(this, QStringLiteral("已转发"), ToastManager::Success);
    else
        toast(this, QStringLiteral("转发失败"), ToastManager::Info);
}

// Ends a recall started in onMessageAction. A failure is announced whichever chat is open, while a
// success changes the view only if its conversation is still the open one.
void MainWindow::onOwnRecallResult(const QString &conversationId, const QString &msgId,
                                   bool success)
{
    if (!success) {
        toast(this, QStringLiteral("撤回失败（超过可撤回时间）"), ToastManager::Info);
        return;
    }
    if (conversationId != currentConversationId)
        return;
    messageView->removeMessage(msgId);
    // The tip is appended with the current time; it does not take the place of the removed row.
    messageView->appendTipMessage(QStringLiteral("你撤回了一条消息"), QDateTime::currentDateTime(),
                                  false);
}

// The counterpart of onOwnRecallResult for a recall made by someone else: there is no failure
// case, and the tip's wording is built from the operator's nick.
void MainWindow::onRemoteRecall(const QString &conversationId, const QString &msgId,
                                const QString &operatorNick)
{
    if (conversationId != currentConversationId)
        return;
    messageView->removeMessage(msgId);
    messageView->appendTipMessage(remoteRecallTip(operatorNick), QDateTime::currentDateTime(),
                                  false);
}

void MainWindow::onTeamInfoLoaded(const QString &teamId, const TeamInfoData &info)
{
    qDebug().noquote() << "[MainWindow] 群信息已加载:" << teamId << info.name;
    // Comes before the check below because the team's name also matters to the conversation list
    // when another chat is open.
    scheduleConversationListRefresh();
    if (teamId != currentConversationId)
        return;
    chatTitleLabel->setText(info.name);
    // Kept equal to the title label, since memo titles and reply senders are built from this name.
    currentConversationName = info.name;
}
