#include "mainwindow/ChatPage.h"

#include "ai/MemoApi.h"
#include "chatview/BubbleSpec.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/MessageKinds.h"
#include "core/Clock.h"
#include "core/DialogStyle.h"
#include "core/MessageKind.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/SliceRest.h"
#include "core/ToastManager.h"
#include "core/TurnBudget.h"
#include "im/ChatLog.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/Messages.h"
#include "mainwindow/OpenChat.h"
#include "mainwindow/SendRules.h"

#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace receiverules;

// Live messages: drawn into the open chat, or kept for it while another page is in front. What
// a bubble's menu asks of the open chat, the outcome of recalls, and the team notices that change
// what the chat shows.

namespace {

constexpr int kForwardWidth = 280;
constexpr int kForwardHeight = 400;

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

void toast(QWidget *page, const QString &text, int kind)
{
    ToastManager::instance()->showToast(text, kind, page);
}

// The index of the window's content stack the page is in; -1 alone.
int stackIndex(const QWidget *page)
{
    const auto *stack = qobject_cast<const QStackedWidget *>(page->parentWidget());
    return stack ? stack->currentIndex() : -1;
}

} // namespace

void ChatPage::receiveMessage(const MessageInfo &message)
{
    qDebug().noquote() << "[onMessageReceived] convId:" << message.sessionId
                       << "currentConv:" << m_chat->id() << "rightStack:" << stackIndex(this)
                       << "type:" << messagekind::name(message.kind)
                       << "duration:" << message.duration << "isSelf:" << yesNo(message.isSelf);
    // The log takes only its own conversation's records.
    if (ChatLog *log = m_chat->log())
        log->take(message);
}

void ChatPage::onLogAdded(int first, int count)
{
    const ChatLog &log = *m_chat->log();
    for (int i = first; i < first + count; ++i) {
        if (log.ownSend(i)) {
            drawOwnSend(i);
            continue;
        }
        const MessageInfo &message = log.at(i);
        if (inFront()) {
            qDebug().noquote() << "[onMessageReceived] 更新聊天界面";
            if (messagekinds::isImagePlaceholderText(message.content)) {
                qDebug().noquote() << "[onMessageReceived] 跳过图片占位符文本:" << message.content;
                continue;
            }
        }
        m_queue.liveBatch.append(message);
    }
    // A burst lays out the transcript once a turn, not once per message.
    if (!m_queue.liveBatch.isEmpty() && !m_batchPosted && !m_liveBatchRest->isActive()) {
        m_batchPosted = true;
        QMetaObject::invokeMethod(this, &ChatPage::drawLiveBatch, Qt::QueuedConnection);
    }
}

void ChatPage::onLogChanged(int index)
{
    const ChatLog &log = *m_chat->log();
    const MessageInfo &m = log.at(index);
    if (m.kind == MessageKind::Recall) {
        if (log.recalledHere(index))
            m_transcript->showOwnRecallNotice(m.msgId, m.content, clock::now());
        else if (m.senderId.isEmpty())
            m_transcript->showRecallNotice(m.msgId, m.content, clock::now());
        else
            m_transcript->showRecallNotice(m.senderId, m.msgId, m.content, clock::now());
    } else if (m.isSelf) {
        // The IM layer may answer before the row is drawn: the copy waiting to be drawn takes the
        // answer, or the row would keep its pending mark.
        for (QList<MessageInfo> *waiting : {&m_queue.liveBatch, &m_queue.missedLive}) {
            for (MessageInfo &queued : *waiting) {
                if (queued.isSelf && queued.msgId == m.msgId)
                    queued.status = m.status;
            }
        }
        m_transcript->setMessageFailed(m.msgId, m.status == msgstatus::kFailed);
    } else if (log.isTeam()) {
        refreshSenderName(m);
    }
}

void ChatPage::drawLiveBatch()
{
    m_batchPosted = false;
    // Within the frame's budget, shared with the IM layer's callbacks that bring them: the window
    // paints between slices of a burst. The next frame measures only the rows near the view, so
    // a burst leaves it no pile of rows to measure.
    const TurnSlice slice;
    DrawQueue &queue = m_queue;
    while (!queue.liveBatch.isEmpty()) {
        const MessageInfo m = queue.liveBatch.takeFirst();
        if (!m.isSelf)
            queue.unreadArrived = true;
        if (!inFront()) {
            // Not lost: the chat page draws it when it is in front again.
            queue.missedLive.append(m);
            continue;
        }
        drawLiveMessage(m);
        if (!slice.timeLeft())
            break;
    }
    if (!queue.liveBatch.isEmpty())
        m_liveBatchRest->start();
    // Read before the list shows the row again, so no badge flashes up.
    markOpenChatRead();
}

void ChatPage::drawLiveMessage(const MessageInfo &m)
{
    // Only the open conversation's messages are drawn, so its kind is known without the list,
    // which may not hold a first message's conversation yet.
    const BubbleSender sender = senderFor(m);
    if (!m_chat->isTeam() && !m.isSelf && sender.avatarUrl.isEmpty()) {
        qDebug().noquote() << "[onMessageReceived] 对方头像为空，主动从SDK拉取:" << m.sessionId;
        m_services.contacts->fetchUserInfoFromSDK({m.sessionId});
    }
    const BubbleSpec rowSpec = bubbleFor(m, sender, pictureFolder());
    if (rowSpec.kind == BubbleSpec::Kind::Skip)
        return;
    m_transcript->appendInTimeOrder(rowSpec);
    if (rowSpec.kind == BubbleSpec::Kind::Checkin)
        recordCheckin(m.sessionId, m.content, m.senderId, sender.name, m.time);
    if (!m.isSelf && !m.effect.isEmpty() && !m.msgId.isEmpty())
        m_transcript->playMessageEffect(m.msgId, m.effect);
}

void ChatPage::drawMissedMessages()
{
    const QList<MessageInfo> missed = std::exchange(m_queue.missedLive, {});
    for (const MessageInfo &m : missed) {
        // A reload already drew it.
        if (!m.msgId.isEmpty() && m_transcript->hasMessage(m.senderId, m.msgId))
            continue;
        drawLiveMessage(m);
    }
}

void ChatPage::onMessageAction(const QString &action, const QString &msgId, const QString &content,
                               bool isSelf, MessageKind kind)
{
    if (!m_chat->isOpen())
        return;
    const ChatServices &services = m_services;
    const QString conversationId = m_chat->id();
    const bool isTeam = m_chat->isTeam();

    if (action == QLatin1String("delete")) {
        if (msgId.isEmpty()) {
            toast(this, QStringLiteral("该消息暂不支持删除"), ToastManager::Info);
            return;
        }
        services.messages->deleteMessage(conversationId, msgId, isTeam);
        m_transcript->removeMessage(msgId);
    } else if (action == QLatin1String("recall")) {
        // Whether the time for a recall is over is the IM service's decision.
        if (msgId.isEmpty() || !isSelf) {
            toast(this, QStringLiteral("仅可撤回本人两分钟内的消息"), ToastManager::Info);
            return;
        }
        services.messages->recallMessage(conversationId, msgId, isTeam);
    } else if (action == QLatin1String("memo")) {
        // The message's text form: a file's line, never its attachment.
        ++m_memoSavesPending;
        services.memos->saveMemo(memoTitle(m_chat->title()), messagekind::textOf(kind, content));
    } else if (action == QLatin1String("reply")) {
        replyToMessage(msgId, content, isSelf, kind);
    } else if (action == QLatin1String("forward")) {
        forwardMessage(content, kind);
    } else if (action == QLatin1String("multiselect")) {
        toast(this, QStringLiteral("多选功能开发中"), ToastManager::Info);
    }
}

void ChatPage::replyToMessage(const QString &msgId, const QString &content, bool isSelf,
                              MessageKind kind)
{
    const QString quoted = quoteText(kind, content);
    if (msgId.isEmpty()) {
        // Nothing to point the reply at: the quote goes into the text, which stays.
        m_input->insertText(inlineQuote(quoted));
    } else {
        const QString from = replyFrom(isSelf, m_chat->title());
        setPendingReply(QJsonObject{{QStringLiteral("msgId"), msgId},
                                    {QStringLiteral("from"), from},
                                    {QStringLiteral("content"), quoted}});
    }
    m_input->setFocus(Qt::OtherFocusReason);
}

void ChatPage::forwardMessage(const QString &content, MessageKind kind)
{
    // The menu does not offer it; a message that cannot travel as its own kind is not sent.
    const messagekind::Forward forward = messagekind::forwardOf(kind, content);
    if (forward.content.isEmpty()) {
        qDebug().noquote() << "[MainWindow] 不支持转发的消息类型:" << messagekind::name(kind);
        return;
    }
    const ChatServices &services = m_services;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("forwardDialog"));
    dialog.setWindowTitle(QStringLiteral("转发到"));
    dialog.resize(kForwardWidth, kForwardHeight);
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("forwardList"));
    // The row the list's focus makes current is not chosen: it looks like every other row.
    list->setStyleSheet(palette::sheet("QListWidget::item:focus:!selected { background: "
                                       "transparent; }"));
    for (const ConversationInfo &c : services.conversations->getConversationList()) {
        auto *item = new QListWidgetItem(c.name.isEmpty() ? c.conversationId : c.name, list);
        item->setData(Qt::UserRole, c.conversationId);
    }
    auto *button = new QPushButton(QStringLiteral("转发"), &dialog);
    button->setObjectName(QStringLiteral("forwardButton"));
    DialogStyle::apply(&dialog);
    button->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $accent; color: $onAccent; } QPushButton:hover { "
        "background-color: $accentSoft; } QPushButton:disabled { background-color: "
        "$overlaySubtle; color: $textMuted; }"));
    layout->addWidget(list);
    layout->addWidget(button);
    // No chat is chosen until the person picks one: the list's focus makes its first row current
    // without selecting it, and a stray "转发" must not send there.
    button->setEnabled(false);
    connect(list, &QListWidget::itemSelectionChanged, button,
            [list, button] { button->setEnabled(!list->selectedItems().isEmpty()); });
    connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || list->selectedItems().isEmpty())
        return;

    const QString target = list->selectedItems().first()->data(Qt::UserRole).toString();
    // Drawn when it went into the open chat: its log takes it.
    const MessageInfo record =
        services.messages->send(target, forward.content, forward.type, forward.filePath);
    if (sendrules::wentOut(record))
        toast(this, QStringLiteral("已转发"), ToastManager::Success);
    else
        toast(this, QStringLiteral("转发失败"), ToastManager::Info);
}

void ChatPage::onTeamInfoLoaded(const QString &teamId, const TeamInfoData &info)
{
    qDebug().noquote() << "[MainWindow] 群信息已加载:" << teamId << servertext::logged(info.name);
    if (teamId != m_chat->id())
        return;
    m_chat->retitle(openrules::teamTitle(info.name));
    m_titleLabel->setText(m_chat->title());
}
