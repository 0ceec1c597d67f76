#include "mainwindow/MainWindow.h"

#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/ScreenshotWidget.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/PaneWidgets.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// The chat page: header, message view, input tool bar, AI panel, reply bar and input area.

namespace {

constexpr int kHeaderHeight = 54;
constexpr int kToolBarHeight = 44;
constexpr int kToolButtonSize = 24;
constexpr int kToolIconSize = 20;
constexpr int kAiPanelHeight = 180;
constexpr int kReplyBarHeight = 38;
constexpr int kInputAreaHeight = 120;

// A bar of the page in the list pane's colour, with a line on one edge.
QWidget *bar(const char *name, int height, const char *lineEdge)
{
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    w->setFixedHeight(height);
    w->setAttribute(Qt::WA_StyledBackground);
    QString sheet = palette::sheet("QWidget#%1 { background: $pane; %2 }");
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

} // namespace

void MainWindow::buildChatPage()
{
    chatPage = new QWidget;
    chatPage->setObjectName(QStringLiteral("chatPage"));
    chatPage->setStyleSheet(palette::sheet("QWidget#chatPage { background: $content; }"));
    QVBoxLayout *layout = panes::column(chatPage);
    layout->addWidget(buildChatHeader());
    layout->addWidget(panes::separatorLine(false));

    messageView = new MessageDisplayWidget;
    messageView->setObjectName(QStringLiteral("messageView"));
    connect(messageView, &MessageDisplayWidget::replyQuoteClicked, this,
            [this](const QString &msgId) { messageView->scrollToMessage(msgId); });
    connect(messageView, &MessageDisplayWidget::callRecordRedial, this, [this](bool isVideo) {
        const QString name =
            currentConversationName.isEmpty() ? currentConversationId : currentConversationName;
        requestCall(name, currentConversationId, isVideo);
    });
    layout->addWidget(messageView, 1);

    layout->addWidget(buildChatToolBar());
    layout->addWidget(panes::separatorLine(false));
    layout->addWidget(buildAiPanel());
    layout->addWidget(buildReplyBar());
    layout->addWidget(buildInputArea());
}

QWidget *MainWindow::buildChatHeader()
{
    QWidget *header = bar("chatHeader", kHeaderHeight, "bottom");
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 0, 20, 0);
    chatTitleLabel = new QLabel(QStringLiteral("选择一个会话开始聊天"));
    chatTitleLabel->setObjectName(QStringLiteral("chatTitleLabel"));
    chatTitleLabel->setStyleSheet(palette::sheet(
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
    connect(settings, &QPushButton::clicked, this, &MainWindow::showChatSettings);
    layout->addWidget(chatTitleLabel, 1);
    layout->addWidget(settings);
    return header;
}

QWidget *MainWindow::buildChatToolBar()
{
    QWidget *toolBar = bar("chatToolBar", kToolBarHeight, "top");
    auto *layout = new QHBoxLayout(toolBar);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(16);
    emojiBtn = toolButton("emojiBtn", QStringLiteral("表情"), QStringLiteral("icon_emoji.png"));
    voiceBtn = toolButton("voiceBtn", QStringLiteral("按住说话"), QString(), QStringLiteral("🎤"),
                          QStringLiteral("QToolButton { font-size: 16px; }"));
    effectBtn = toolButton("effectBtn", QStringLiteral("消息特效"), QString(), QStringLiteral("✨"),
                           QStringLiteral("QToolButton { font-size: 15px; }"));
    moreBtn =
        toolButton("moreBtn", QStringLiteral("更多（接龙/打卡）"), QString(), QStringLiteral("⋯"),
                   QStringLiteral("QToolButton { font-size: 16px; font-weight: bold; }"));
    moreBtn->hide();
    screenshotBtn =
        toolButton("screenshotBtn", QStringLiteral("截图"), QStringLiteral("icon_screenshot.png"));
    attachBtn =
        toolButton("attachBtn", QStringLiteral("发送文件"), QStringLiteral("icon_attach.png"));
    aiBtn = toolButton("aiBtn", QStringLiteral("AI助手"), QStringLiteral("icon_ai.png"));
    voiceCallBtn =
        toolButton("voiceCallBtn", QStringLiteral("语音通话"), QStringLiteral("icon_phone.png"));
    videoCallBtn =
        toolButton("videoCallBtn", QStringLiteral("视频通话"), QStringLiteral("icon_video.png"));
    connect(screenshotBtn, &QToolButton::clicked, this, &MainWindow::takeScreenshot);
    for (QToolButton *button :
         {emojiBtn, voiceBtn, effectBtn, moreBtn, screenshotBtn, attachBtn, aiBtn})
        layout->addWidget(button);
    layout->addStretch();
    layout->addWidget(voiceCallBtn);
    layout->addWidget(videoCallBtn);
    return toolBar;
}

QWidget *MainWindow::buildAiPanel()
{
    aiPanel = bar("aiPanel", kAiPanelHeight, nullptr);
    aiPanel->hide();
    auto *layout = new QVBoxLayout(aiPanel);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("AI 助手"));
    title->setStyleSheet(palette::sheet(
        "color: $textSecondary; font-size: 12px; font-weight: 600; background: transparent;"));
    aiAdoptBtn = new QPushButton(QStringLiteral("采用"));
    aiAdoptBtn->setObjectName(QStringLiteral("aiAdoptBtn"));
    aiAdoptBtn->setFixedHeight(26);
    aiAdoptBtn->setCursor(Qt::PointingHandCursor);
    aiAdoptBtn->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 13px; "
        "padding: 0 16px; font-size: 12px; font-weight: 600; }"
        "QPushButton:hover { background: $accentHover; }"
        "QPushButton:disabled { background: $overlaySubtle; color: $textMuted; }"));
    aiAdoptBtn->setEnabled(false);
    connect(aiAdoptBtn, &QPushButton::clicked, this, &MainWindow::adoptAiResult);
    top->addWidget(title);
    top->addStretch();
    top->addWidget(aiAdoptBtn);
    layout->addLayout(top);

    auto *resultArea = new QScrollArea;
    resultArea->setWidgetResizable(true);
    resultArea->setFrameShape(QFrame::NoFrame);
    resultArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resultArea->setStyleSheet(
        palette::sheet("QScrollArea { background: $content; border-radius: 8px; }"));
    aiResultLabel = new QLabel(QStringLiteral("选择下方功能，让 AI 帮你优化话术"));
    aiResultLabel->setObjectName(QStringLiteral("aiResultLabel"));
    aiResultLabel->setWordWrap(true);
    aiResultLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    aiResultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    aiResultLabel->setContentsMargins(10, 8, 10, 8);
    aiResultLabel->setStyleSheet(
        palette::sheet("color: $textSecondary; font-size: 13px; background: transparent;"));
    resultArea->setWidget(aiResultLabel);
    layout->addWidget(resultArea, 1);

    auto *sceneArea = new QScrollArea;
    sceneArea->setFixedHeight(40);
    sceneArea->setWidgetResizable(true);
    sceneArea->setFrameShape(QFrame::NoFrame);
    sceneArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sceneArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *sceneRow = new QWidget;
    sceneRow->setStyleSheet(QStringLiteral("background: transparent;"));
    aiSceneLayout = new QHBoxLayout(sceneRow);
    aiSceneLayout->setContentsMargins(0, 0, 0, 0);
    aiSceneLayout->setSpacing(8);
    aiSceneLayout->addStretch();
    sceneArea->setWidget(sceneRow);
    layout->addWidget(sceneArea);
    return aiPanel;
}

QWidget *MainWindow::buildReplyBar()
{
    replyBar = bar("replyBar", kReplyBarHeight, "top");
    replyBar->hide();
    auto *layout = new QHBoxLayout(replyBar);
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(8);
    auto *strip = new QWidget;
    strip->setFixedWidth(3);
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(palette::sheet("background: $accent; border-radius: 1px;"));
    replyLabel = new QLabel;
    replyLabel->setObjectName(QStringLiteral("replyLabel"));
    replyLabel->setStyleSheet(
        palette::sheet("color: $textSecondary; font-size: 12px; background: transparent;"));
    auto *cancel = new QPushButton(QStringLiteral("✕"));
    cancel->setObjectName(QStringLiteral("cancelReplyButton"));
    cancel->setFixedSize(22, 22);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; color: $textMuted; border: none; font-size: "
        "12px; }"
        "QPushButton:hover { color: $text; }"));
    connect(cancel, &QPushButton::clicked, this, &MainWindow::cancelReply);
    layout->addWidget(strip);
    layout->addWidget(replyLabel, 1);
    layout->addWidget(cancel);
    return replyBar;
}

QWidget *MainWindow::buildInputArea()
{
    QWidget *area = bar("inputArea", kInputAreaHeight, nullptr);
    auto *layout = new QHBoxLayout(area);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    messageInput = new ChatInputWidget;
    messageInput->setObjectName(QStringLiteral("messageInput"));
    sendBtn = new QPushButton(QStringLiteral("发送"));
    sendBtn->setObjectName(QStringLiteral("sendBtn"));
    sendBtn->setAttribute(Qt::WA_StyledBackground);
    sendBtn->setFixedSize(80, 40);
    sendBtn->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 20px; "
        "font-size: 14px; font-weight: 600; }"
        "QPushButton:hover, QPushButton:pressed { background: $accentHover; }"
        "QPushButton:disabled { background: $overlaySubtle; color: $textMuted; }"));
    layout->addWidget(messageInput, 1);
    layout->addWidget(sendBtn);
    return area;
}

void MainWindow::takeScreenshot()
{
    // The overlay puts its picture on the clipboard; a paste brings it into the chat.
    new ScreenshotWidget(this);
}

void MainWindow::cancelReply()
{
    pendingReply = QJsonObject();
    if (replyBar)
        replyBar->hide();
}
