/*
 * Assembles the chat page from top to bottom and ties its parts to the services. The constructor
 * builds the bars first and connects them afterwards, because the connections use the widgets the
 * builders store in members. Input from the tool bar, transcript and input box goes to the page's
 * own slots or out as signals, while service results come back through connectService and the open
 * chat's log through connectLog. What belongs to the current conversation, such as the pending
 * reply, effect and mentions, lives in m_chat. Showing the page or a change of its window's state
 * leads to markOpenChatRead, which clears the unread count once the chat can really be seen.
 */
#include "mainwindow/ChatPage.h"

#include "ai/MemoApi.h"
#include "ai/MemoRules.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/EmojiTable.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/ScreenshotWidget.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/SliceRest.h"
#include "core/ToastManager.h"
#include "im/ChatLog.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "mainwindow/OpenChat.h"
#include "mainwindow/PaneWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The chat page's widgets: header, transcript, input tool bar, AI panel, reply bar and input
// area, and the connections that stay for the page's life.

namespace {

constexpr int kHeaderHeight = 54;
constexpr int kToolBarHeight = 44;
constexpr int kToolButtonSize = 24;
// A 20 px icon in a 24 px button leaves 2 px on each side where the hover background shows.
constexpr int kToolIconSize = 20;
constexpr int kReplyBarHeight = 38;
constexpr int kReplyEmojiSize = 16;
constexpr int kInputAreaHeight = 120;

// A bar of the page in the list pane's colour, with a line on one edge.
QWidget *bar(const char *name, int height, const char *lineEdge)
{
    // Made without a parent; the layout that receives the bar takes it over.
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    w->setFixedHeight(height);
    w->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps background and border on the bar itself, so its child widgets do not
    // inherit a frame. The %1 and %2 places are filled after palette::sheet has handled the $
    // names.
    QString sheet = palette::sheet("QWidget#%1 { background: $pane; %2 }");
    // "bottom" gives "border-bottom: 1px solid" with the separator colour; a null edge leaves the
    // border out.
    const QString edge = lineEdge
                             ? QStringLiteral("border-%1: 1px solid %2;")
                                   .arg(QLatin1String(lineEdge), QLatin1String(palette::kSeparator))
                             : QString();
    w->setStyleSheet(sheet.arg(QLatin1String(name), edge));
    return w;
}

const char *const kToolSheet =
    "QToolButton { background: transparent; border: none; border-radius: 6px; color: "
    "$textMuted; }"
    "QToolButton:hover { background: $overlayHover; color: $textSecondary; }";

// An empty iconFile selects the text as the button's face. extraSheet is appended after
// palette::sheet has run, so it must hold plain style text without $ names.
QToolButton *toolButton(const char *name, const QString &toolTip, const QString &iconFile,
                        const QString &text = QString(), const QString &extraSheet = QString())
{
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(kToolButtonSize, kToolButtonSize);
    button->setToolTip(toolTip);
    if (!iconFile.isEmpty()) {
        button->setIcon(QIcon(paths::iconPath(iconFile)));
        button->setIconSize(QSize(kToolIconSize, kToolIconSize));
    } else {
        button->setText(text);
    }
    button->setStyleSheet(palette::sheet(kToolSheet) + extraSheet);
    return button;
}

void toast(QWidget *page, bool success, const QString &successText, const QString &failureText)
{
    if (success)
        ToastManager::instance()->showToast(successText, ToastManager::Success, page);
    else
        ToastManager::instance()->showToast(failureText, ToastManager::Info, page);
}

// Whether the conversation's row counts unread messages. The copy of the list is let go here:
// held while the read mark is written, it would make the service copy every row.
bool showsUnread(Conversations *service, const QString &conversationId)
{
    const QList<ConversationInfo> conversations = service->getConversationList();
    // The row points into the local list, so the answer leaves as a bool and never as a pointer. A
    // conversation without a row counts as having nothing unread.
    const ConversationInfo *row = receiverules::conversationFor(conversationId, conversations);
    return row && row->unreadCount > 0;
}

} // namespace

// m_chat exists from the start, even with no conversation open, so the other methods use it
// without a null check and ask isOpen() where it matters.
ChatPage::ChatPage(const ChatServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_chat(std::make_unique<OpenChat>())
{
    setObjectName(QStringLiteral("chatPage"));
    // A QWidget subclass does not paint its style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("QWidget#chatPage { background: $content; }"));
    QVBoxLayout *layout = panes::column(this);
    layout->addWidget(buildHeader());
    layout->addWidget(panes::separatorLine(false));

    m_transcript = new MessageDisplayWidget;
    m_transcript->setObjectName(QStringLiteral("messageView"));
    // The stretch of 1 gives the transcript the spare height, as the bars around it have fixed
    // heights.
    layout->addWidget(m_transcript, 1);

    layout->addWidget(buildToolBar());
    layout->addWidget(panes::separatorLine(false));
    // Empty, and so of no height, until the window places the AI panel in it.
    m_aiPanelSlot = new QWidget;
    panes::column(m_aiPanelSlot);
    layout->addWidget(m_aiPanelSlot);
    layout->addWidget(buildReplyBar());
    layout->addWidget(buildInputArea());

    // A burst of name cards ends in one refresh of the sender names, 400 ms after the last card.
    m_senderInfoTimer = new QTimer(this);
    m_senderInfoTimer->setSingleShot(true);
    connect(m_senderInfoTimer, &QTimer::timeout, this, &ChatPage::onSenderInfoSettled);
    m_liveBatchRest = new SliceRest(this, [this] { drawLiveBatch(); });
    m_liveBatchRest->setObjectName(QStringLiteral("liveBatchRest"));
    m_olderRowsRest = new SliceRest(this, [this] { drawOlderRows(); });
    m_olderRowsRest->setObjectName(QStringLiteral("olderRowsRest"));

    // These come last: they connect m_transcript, m_input, the tool buttons and m_senderInfoTimer,
    // which must exist by now.
    connectWidgets();
    connectService();
}

// Defined here, where OpenChat.h is included, because deleting m_chat needs the complete type.
ChatPage::~ChatPage() = default;

QWidget *ChatPage::buildHeader()
{
    QWidget *header = bar("chatHeader", kHeaderHeight, "bottom");
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 0, 20, 0);
    m_titleLabel = new QLabel(QStringLiteral("选择一个会话开始聊天"));
    m_titleLabel->setObjectName(QStringLiteral("chatTitleLabel"));
    // Plain text keeps a conversation name containing "<b>" or similar from being drawn as markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setStyleSheet(palette::sheet(
        "background: transparent; font-size: 15px; font-weight: 600; color: $text;"));
    auto *settings = new QPushButton;
    settings->setObjectName(QStringLiteral("chatSettingsButton"));
    settings->setIcon(QIcon(paths::iconPath(QStringLiteral("icon_more.png"))));
    settings->setIconSize(QSize(17, 17));
    settings->setFixedSize(40, 40);
    settings->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; border: none; border-radius: 8px; color: "
        "$textMuted; }"
        "QPushButton:hover { background: $overlayHover; color: $textSecondary; }"));
    // The click is passed on as a signal; the page opens no settings itself.
    connect(settings, &QPushButton::clicked, this, &ChatPage::settingsRequested);
    layout->addWidget(m_titleLabel, 1);
    layout->addWidget(settings);
    return header;
}

// Buttons that other methods need are kept in members and connected in connectWidgets; the rest
// stay local and are connected at the end of this method.
QWidget *ChatPage::buildToolBar()
{
    QWidget *toolBar = bar("chatToolBar", kToolBarHeight, "top");
    auto *layout = new QHBoxLayout(toolBar);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(16);
    m_emojiBtn = toolButton("emojiBtn", QStringLiteral("表情"), QStringLiteral("icon_emoji.png"));
    m_voiceBtn = toolButton("voiceBtn", QStringLiteral("按住说话"), QString(), QStringLiteral("🎤"),
                            QStringLiteral("QToolButton { font-size: 16px; }"));
    m_effectBtn =
        toolButton("effectBtn", QStringLiteral("消息特效"), QString(), QStringLiteral("✨"),
                   QStringLiteral("QToolButton { font-size: 15px; }"));
    m_moreBtn =
        toolButton("moreBtn", QStringLiteral("更多（接龙/打卡）"), QString(), QStringLiteral("⋯"),
                   QStringLiteral("QToolButton { font-size: 16px; font-weight: bold; }"));
    // The button starts hidden, and a hidden widget takes no room in the layout, so the neighbours
    // close up until it is shown.
    m_moreBtn->hide();
    QToolButton *screenshot =
        toolButton("screenshotBtn", QStringLiteral("截图"), QStringLiteral("icon_screenshot.png"));
    QToolButton *attach =
        toolButton("attachBtn", QStringLiteral("发送文件"), QStringLiteral("icon_attach.png"));
    QToolButton *ai = toolButton("aiBtn", QStringLiteral("AI助手"), QStringLiteral("icon_ai.png"));
    QToolButton *voiceCall =
        toolButton("voiceCallBtn", QStringLiteral("语音通话"), QStringLiteral("icon_phone.png"));
    QToolButton *videoCall =
        toolButton("videoCallBtn", QStringLiteral("视频通话"), QStringLiteral("icon_video.png"));
    for (QToolButton *button :
         {m_emojiBtn, m_voiceBtn, m_effectBtn, m_moreBtn, screenshot, attach, ai})
        layout->addWidget(button);
    // The stretch pushes the two call buttons to the right edge, away from the input tools.
    layout->addStretch();
    layout->addWidget(voiceCall);
    layout->addWidget(videoCall);
    connect(screenshot, &QToolButton::clicked, this, &ChatPage::takeScreenshot);
    connect(attach, &QToolButton::clicked, this, &ChatPage::chooseFileToSend);
    connect(ai, &QToolButton::clicked, this, &ChatPage::aiPanelRequested);
    // The flag tells the two calls apart: false for voice, true for video.
    connect(voiceCall, &QToolButton::clicked, this, [this] { emit callRequested(false); });
    connect(videoCall, &QToolButton::clicked, this, [this] { emit callRequested(true); });
    return toolBar;
}

// Adding the panel to the slot's layout also makes it the slot's child, so it is deleted together
// with the page.
void ChatPage::setAiPanel(QWidget *panel)
{
    m_aiPanelSlot->layout()->addWidget(panel);
}

QWidget *ChatPage::buildReplyBar()
{
    m_replyBar = bar("replyBar", kReplyBarHeight, "top");
    // An explicit hide() keeps the bar out of sight when the page is shown; without it the bar
    // would appear along with its parent. setPendingReply shows it and cancelReply hides it again.
    m_replyBar->hide();
    auto *layout = new QHBoxLayout(m_replyBar);
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(8);
    auto *strip = new QWidget;
    strip->setFixedWidth(3);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(palette::sheet("background: $accent; border-radius: 1px;"));
    m_replyLabel = new QLabel;
    m_replyLabel->setObjectName(QStringLiteral("replyLabel"));
    m_replyLabel->setStyleSheet(
        palette::sheet("color: $textSecondary; font-size: 12px; background: transparent;"));
    auto *cancel = new QPushButton(QStringLiteral("✕"));
    cancel->setObjectName(QStringLiteral("cancelReplyButton"));
    cancel->setFixedSize(22, 22);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; color: $textMuted; border: none; font-size: "
        "12px; }"
        "QPushButton:hover { color: $text; }"));
    connect(cancel, &QPushButton::clicked, this, &ChatPage::cancelReply);
    layout->addWidget(strip);
    layout->addWidget(m_replyLabel, 1);
    layout->addWidget(cancel);
    return m_replyBar;
}

QWidget *ChatPage::buildInputArea()
{
    // The null edge gives this bar no line of its own.
    QWidget *area = bar("inputArea", kInputAreaHeight, nullptr);
    auto *layout = new QHBoxLayout(area);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    m_input = new ChatInputWidget;
    m_input->setObjectName(QStringLiteral("messageInput"));
    auto *send = new QPushButton(QStringLiteral("发送"));
    send->setObjectName(QStringLiteral("sendBtn"));
    send->setAttribute(Qt::WA_StyledBackground);
    send->setFixedSize(80, 40);
    send->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 20px; "
        "font-size: 14px; font-weight: 600; }"
        "QPushButton:hover, QPushButton:pressed { background: $accentHover; }"
        "QPushButton:disabled { background: $overlaySubtle; color: $textMuted; }"));
    layout->addWidget(m_input, 1);
    layout->addWidget(send);
    // The button and the Return key, connected in connectWidgets, end in the same slot, so both
    // send by the same steps.
    connect(send, &QPushButton::clicked, this, &ChatPage::sendMessage);
    return area;
}

void ChatPage::connectWidgets()
{
    MessageDisplayWidget *view = m_transcript;
    // Sender and receiver are both the transcript: a click on a quote scrolls it to the quoted
    // message without the page taking part.
    connect(view, &MessageDisplayWidget::replyQuoteClicked, view,
            &MessageDisplayWidget::scrollToMessage);
    connect(view, &MessageDisplayWidget::callRecordRedial, this, &ChatPage::redialRequested);
    connect(view, &MessageDisplayWidget::reachedTop, this, &ChatPage::loadMoreHistory);
    connect(view, &MessageDisplayWidget::messageAction, this, &ChatPage::onMessageAction);
    connect(view, &MessageDisplayWidget::chainCardClicked, this, &ChatPage::showChainDialog);
    connect(view, &MessageDisplayWidget::checkinCardClicked, this,
            &ChatPage::showCheckinStatsDialog);

    connect(m_input, &ChatInputWidget::returnPressed, this, &ChatPage::sendMessage);
    connect(m_input, &ChatInputWidget::atPressed, this, &ChatPage::showMentionPicker);
    connect(m_input, &ChatInputWidget::fileDropped, this, &ChatPage::sendFileByPath);
    // The lambda drops the bool that clicked carries and hands over the button instead.
    connect(m_emojiBtn, &QToolButton::clicked, this, [this] { showEmojiPanel(m_emojiBtn); });
    connect(m_effectBtn, &QToolButton::clicked, this, &ChatPage::showEffectMenu);
    connect(m_voiceBtn, &QToolButton::clicked, this, &ChatPage::toggleVoiceRecording);
    connect(m_moreBtn, &QToolButton::clicked, this, &ChatPage::showMoreMenu);
}

// One handler per service signal, for the page's life.
void ChatPage::connectService()
{
    const ChatServices &services = m_services;
    // Starting a running timer begins its wait anew. Cards at 0, 100 and 350 ms therefore cause
    // one refresh at about 750 ms, not three.
    connect(services.contacts, &Contacts::userInfoFetched, this,
            [this] { m_senderInfoTimer->start(kSenderInfoDebounceMs); });
    // Playback requests go straight from the transcript to the link; the page only makes the
    // connection.
    connect(m_transcript, &MessageDisplayWidget::voicePlaybackRequested, services.imLink,
            &ImLink::playVoice);
    connect(services.teams, &Teams::teamInfoLoaded, this, &ChatPage::onTeamInfoLoaded);
    // The nickname is edited from the open team chat's settings.
    connect(services.teams, &Teams::teamNickUpdated, this,
            [this](bool success, const QString &msg) {
                toast(this, success, msg.isEmpty() ? QStringLiteral("保存成功") : msg,
                      msg.isEmpty() ? QStringLiteral("保存失败") : msg);
            });
    // The bubbles' "memo" action.
    connect(services.memos, &MemoApi::memoSaved, this, [this](bool success, const QString &) {
        // The signal belongs to the shared memo service and may answer a save made elsewhere. With
        // no save of this page pending the result is ignored, which also keeps the counter from
        // going below zero.
        if (m_memoSavesPending == 0)
            return;
        --m_memoSavesPending;
        toast(this, success, memorules::savedToast(), QStringLiteral("存备忘录失败"));
    });
    connect(services.imLink, &ImLink::voiceRecordFinished, this, &ChatPage::sendRecordedVoice);
    connect(services.imLink, &ImLink::voiceRecordFailed, this, &ChatPage::onVoiceRecordFailed);
}

// The open chat's records come from its log alone, for as long as it is open.
void ChatPage::connectLog(ChatLog *log)
{
    // Call this once for each log: a second call on the same one would connect the slots again and
    // handle each record twice. Qt drops the connections when the log or the page is destroyed.
    connect(log, &ChatLog::reset, this, &ChatPage::onLogReset);
    connect(log, &ChatLog::firstPageKept, this, &ChatPage::refreshChatSenderInfo);
    connect(log, &ChatLog::added, this, &ChatPage::onLogAdded);
    connect(log, &ChatLog::prepended, this, &ChatPage::onLogPrepended);
    connect(log, &ChatLog::changed, this, &ChatPage::onLogChanged);
    connect(log, &ChatLog::recallRefused, this, [this] {
        ToastManager::instance()->showToast(QStringLiteral("撤回失败（超过可撤回时间）"),
                                            ToastManager::Info, this);
    });
}

void ChatPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The missed messages are drawn before the chat is marked read further down, so the unread
    // count is not cleared ahead of the rows it stands for.
    drawMissedMessages();
    // window() can differ from the last show if the page was placed in another window. The filter
    // moves along, so the old window's events no longer reach this page; on the first show there
    // is no old window to leave.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    markOpenChatRead();
}

// Gaining and losing focus both arrive here, as do minimising and restoring. No case is told
// apart, because markOpenChatRead tests inView() itself. The event is passed on to the base class
// and not swallowed.
bool ChatPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && (event->type() == QEvent::ActivationChange ||
                                       event->type() == QEvent::WindowStateChange))
        markOpenChatRead();
    return QWidget::eventFilter(watched, event);
}

// Stricter than inFront(): the page and its parents must be shown, and the window must be active
// and not minimised. A page behind another active window is in front, but not in view.
bool ChatPage::inView() const
{
    const QWidget *top = window();
    return isVisible() && top->isActiveWindow() && !top->isMinimized();
}

void ChatPage::markOpenChatRead()
{
    if (!m_chat->isOpen() || !inView())
        return;
    // The flag is tested first, so the conversation list is fetched only when no arrival was
    // noted. With neither a flag nor an unread row, the service is not asked to write anything.
    if (!m_queue.unreadArrived && !showsUnread(m_services.conversations, m_chat->id()))
        return;
    // Cleared before the service call, so an arrival noted while that call runs is kept for the
    // next check.
    m_queue.unreadArrived = false;
    m_services.conversations->resetUnreadCount(m_chat->id());
}

// The window's stack hides the pages behind the current one; hiding the window itself leaves
// the page in front.
bool ChatPage::inFront() const
{
    // With the whole window hidden this is still true, while isVisible() would be false.
    return !isHidden();
}

void ChatPage::takeScreenshot()
{
    // The overlay puts its picture on the clipboard; a paste brings it into the chat.
    new ScreenshotWidget(window());
}

// An empty object means that no reply is pending, which is what cancelReply leaves behind.
QJsonObject ChatPage::pendingReply() const
{
    return m_chat->reply;
}

// A new reply replaces the pending one. Missing "from" or "content" members read as empty strings.
void ChatPage::setPendingReply(const QJsonObject &reply)
{
    m_chat->reply = reply;
    const QString bar =
        receiverules::replyBarText(reply.value(QLatin1String("from")).toString(),
                                   reply.value(QLatin1String("content")).toString());
    // Emoji codes are drawn as their pictures, as in the bubble; the rest stays plain text.
    const bool emoji = containsEmojiCode(bar);
    // The format is set on each call because the label is reused: after a reply with an emoji it
    // would otherwise stay on rich text and read the next quote's "<" as markup.
    m_replyLabel->setTextFormat(emoji ? Qt::RichText : Qt::PlainText);
    m_replyLabel->setText(emoji ? emojiTextToHtml(bar, kReplyEmojiSize) : bar);
    m_replyBar->show();
}

void ChatPage::cancelReply()
{
    // The stored reply and the bar are cleared together, so a hidden bar does not leave a quote
    // waiting. The label keeps its old text until setPendingReply writes a new one.
    m_chat->reply = QJsonObject();
    m_replyBar->hide();
}

QString ChatPage::pendingEffect() const
{
    return m_chat->effect;
}

void ChatPage::setPendingEffect(const QString &effect)
{
    m_chat->effect = effect;
}

// This is a reference into the open chat's state, not a copy: it changes with setMentionPicks and
// must not be kept beyond m_chat's object.
const QMap<QString, QString> &ChatPage::pickedMentionAccounts() const
{
    return m_chat->mentionAccounts;
}

bool ChatPage::everyoneMentionPicked() const
{
    return m_chat->mentionAll;
}

// Both picks are replaced, not merged, so the caller passes the full set each time; an empty map
// with false clears them.
void ChatPage::setMentionPicks(const QMap<QString, QString> &accounts, bool everyone)
{
    m_chat->mentionAccounts = accounts;
    m_chat->mentionAll = everyone;
}
