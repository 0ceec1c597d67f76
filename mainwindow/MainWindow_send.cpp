/*
 * Wires the composer's widgets to handlers that turn each input into sendMessage calls for
 * currentConversationId and pass the returned message id to echoOwnMessage. The send button and
 * Return meet in onSendMessage; the file dialog and a drop meet in sendFileByPath. A voice clip
 * comes in two halves: toggleVoiceRecording starts or stops the capture, and the service's
 * voiceRecordFinished signal brings the file later. Effect, reply and mentions chosen beforehand
 * wait in members until onSendMessage takes and clears them. These entry points return without
 * sending while no conversation id is set.
 */
#include "mainwindow/MainWindow.h"

#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ToastManager.h"
#include "mainwindow/ContentGuard.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/SendRules.h"
#include "platform/nim/Audio.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

// Sending from the chat page: the text with its effect, reply and mentions, the pictures pasted
// into the input box, files and voice clips. Every send is echoed at once from the record the IM
// service keeps under its id, so the bubble can be recalled, deleted and quoted, and shows when
// the send fails.

namespace {

const char kVoiceCallId[] = "voice_msg";
constexpr int kCaptureVolume = 180;
constexpr int kEffectMenuGap = 4;
// Tries at a free name for one pasted picture before it counts as unsaved.
constexpr int kImageNameTries = 100;

// $recording is a palette placeholder, so the sheet has to pass through palette::sheet before a
// widget gets it.
const char *const kRecordingSheet =
    "QToolButton { background-color: $recording; border-radius: 12px; font-size: 16px; }";

const QString kIdleVoiceTip = QStringLiteral("按住说话");

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void MainWindow::connectSendButton()
{
    connect(sendBtn, &QPushButton::clicked, this, &MainWindow::onSendMessage);
}

void MainWindow::connectSendInput()
{
    connect(messageInput, &ChatInputWidget::returnPressed, this, &MainWindow::onSendMessage);
}

void MainWindow::connectAttachments()
{
    // The attach button may be absent; the other widgets must exist before this runs, or their
    // connections are not made.
    if (attachBtn)
        connect(attachBtn, &QToolButton::clicked, this, &MainWindow::onSendFile);
    connect(messageInput, &ChatInputWidget::fileDropped, this, &MainWindow::sendFileByPath);
    connect(effectBtn, &QToolButton::clicked, this, &MainWindow::showEffectMenu);
    connect(voiceBtn, &QToolButton::clicked, this, [this] { toggleVoiceRecording(voiceBtn); });
}

void MainWindow::connectVoiceRecording()
{
    // Stopping a capture does not return the clip: its path and length arrive through this signal.
    connect(
        NimService::instance(), &NimService::voiceRecordFinished, this,
        [this](const QString &filePath, int duration) { sendRecordedVoice(filePath, duration); });
}

QStringList MainWindow::collectMentions(const QString &text, bool &mentionAll)
{
    // mentionAll is an out-parameter: the rule sees the final text beside the picks and answers
    // through both the list and the flag.
    return sendrules::mentionedAccounts(text, mentionAccounts, mentionAllPicked, mentionAll);
}

void MainWindow::onSendMessage()
{
    const QString text = messageInput->toPlainText().trimmed();
    const QList<QPixmap> images = messageInput->pendingImages();
    const bool hasText = !text.isEmpty();
    qDebug().noquote() << "[onSendMessage] content:" << text << "hasText:" << yesNo(hasText)
                       << "hasImages:" << yesNo(!images.isEmpty())
                       << "conversationId:" << currentConversationId;
    if (!hasText && !images.isEmpty())
        qDebug().noquote() << "[onSendMessage] 只发送图片，跳过文字";
    // Nothing has been cleared yet, so an abandoned send keeps the typed text, effect, reply and
    // picks. The text was trimmed: blanks alone stop here, while blanks with one picture go on as
    // a picture-only send.
    if ((!hasText && images.isEmpty()) || currentConversationId.isEmpty()) {
        qDebug().noquote() << "[onSendMessage] 放弃发送：内容为空或会话ID为空";
        return;
    }

    NimService *service = NimService::instance();
    const QDateTime now = QDateTime::currentDateTime();
    // A warning does not hold the text back. It is shown as a toast now, then sent as a tip and
    // added to the transcript after the text.
    const QString warning = hasText ? contentGuardWarning(text) : QString();
    if (!warning.isEmpty())
        ToastManager::instance()->showToast(warning, ToastManager::Info, this);

    // The effect and the quote go with this send only, even when it carries no text.
    const QString effect = pendingEffect;
    pendingEffect.clear();
    const QJsonObject reply = pendingReply;
    pendingReply = QJsonObject();
    replyBar->hide();

    QStringList mentions;
    bool mentionAll = false;
    if (hasText &&
        openrules::isTeamConversation(currentConversationId, service->getConversationList()))
        mentions = collectMentions(text, mentionAll);
    // Cleared only after collectMentions has read them, and also when the chat is no team or there
    // is no text, so old picks cannot reach a later send.
    mentionAccounts.clear();
    mentionAllPicked = false;

    if (hasText) {
        QString msgId;
        const bool sent =
            service->sendMessage(currentConversationId, text, MsgType::Text, QString(), effect,
                                 reply, mentions, mentionAll, &msgId);
        qDebug().noquote() << "[onSendMessage] 发送文本结果:" << yesNo(sent);
        if (sent)
            echoOwnMessage(currentConversationId, msgId, MsgType::Text, QString());
    }
    if (!warning.isEmpty()) {
        service->sendTipMessage(currentConversationId, warning);
        messageView->appendTipMessage(warning, now, true);
    }
    sendPendingImages(images);

    messageInput->clear();
    service->resetUnreadCount(currentConversationId);
    loadConversationList();
}

// Each picture becomes its own message after the text: a text with three pictures makes four
// messages. A picture that cannot be saved is reported and skipped, and the rest still go.
void MainWindow::sendPendingImages(const QList<QPixmap> &images)
{
    NimService *service = NimService::instance();
    for (const QPixmap &image : images) {
        const QString path = savePastedImage(image);
        if (path.isEmpty()) {
            qDebug().noquote() << "[onSendMessage] 图片保存失败，未发送";
            ToastManager::instance()->showToast(QStringLiteral("图片保存失败，未发送"),
                                                ToastManager::Error, this);
            continue;
        }
        QString msgId;
        service->sendMessage(currentConversationId, QStringLiteral("[图片]"), MsgType::Image, path,
                             QString(), QJsonObject(), {}, false, &msgId);
        echoOwnMessage(currentConversationId, msgId, MsgType::Image, path);
    }
}

// Returns the path of a new PNG, or an empty string on failure. The file stays on disk after
// success because the send and the echo both work from its path.
QString MainWindow::savePastedImage(const QPixmap &image)
{
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return QString();
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // The temporary folder is shared: a new file is created for each picture, never an existing
    // one (or a link planted there) written through.
    for (int attempt = 0; attempt < kImageNameTries; ++attempt) {
        // One timestamp serves all tries and only the attempt number changes, so pictures saved
        // within the same millisecond can still get different names.
        const QString path = folder + QLatin1Char('/') + sendrules::pastedImageName(ms, attempt);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // NewOnly makes open fail on an existing file. A taken name is worth another try; any
            // other failure, such as an unwritable folder, would meet the next name too, so it
            // ends the search.
            if (QFileInfo::exists(path))
                continue;
            return QString();
        }
        // The flush brings a late write error, such as a full disk, to light here, while the
        // partial file can still be removed and the failure returned.
        if (image.save(&file, "PNG") && file.flush())
            return path;
        file.remove();
        return QString();
    }
    return QString();
}

void MainWindow::sendFileByPath(const QString &filePath)
{
    if (currentConversationId.isEmpty() || filePath.isEmpty())
        return;
    const QFileInfo info(filePath);
    // A folder is refused with the same message as a missing path, which matters because drops
    // arrive here without the file dialog's filtering.
    if (!info.exists() || !info.isFile()) {
        ToastManager::instance()->showToast(QStringLiteral("文件不存在"), ToastManager::Error,
                                            this);
        return;
    }
    NimService *service = NimService::instance();
    const MsgType type = sendrules::isImageFile(filePath) ? MsgType::Image : MsgType::File;
    QString msgId;
    service->sendMessage(currentConversationId, info.fileName(), type, filePath, QString(),
                         QJsonObject(), {}, false, &msgId);
    echoOwnMessage(currentConversationId, msgId, type, filePath);
    service->resetUnreadCount(currentConversationId);
    loadConversationList();
}

void MainWindow::onSendFile()
{
    // Tested before the dialog opens so that nobody picks a file with no chat to send it to.
    if (currentConversationId.isEmpty())
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"));
    if (!path.isEmpty())
        sendFileByPath(path);
}

void MainWindow::showEffectMenu()
{
    QMenu menu(this);
    menu.setStyleSheet(panes::toolMenuSheet());
    for (const sendrules::EffectRow &row : sendrules::effectRows()) {
        QAction *action = menu.addAction(row.menuText);
        action->setData(row.key);
        // The first test keeps a row with an empty key from being ticked while no effect is
        // pending.
        if (!pendingEffect.isEmpty() && row.key == pendingEffect) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    // exec blocks until the menu closes and returns null when it is dismissed, which leaves the
    // earlier effect in place. The menu opens 4 pixels under the button: for a height of 32 the
    // offset is 36.
    QAction *chosen =
        menu.exec(effectBtn->mapToGlobal(QPoint(0, effectBtn->height() + kEffectMenuGap)));
    if (!chosen)
        return;
    pendingEffect = chosen->data().toString();
    ToastManager::instance()->showToast(sendrules::effectChosenToast(pendingEffect),
                                        ToastManager::Info, this);
}

// voiceRecording decides whether a click starts or stops. It is set only once StartCapture has
// succeeded, so after a failed start the button looks idle and the next click tries again.
void MainWindow::toggleVoiceRecording(QToolButton *button)
{
    if (voiceRecording) {
        qDebug().noquote() << "[MainWindow] 停止录音...";
        nim::Audio::StopCapture();
        voiceRecording = false;
        button->setStyleSheet(QString());
        button->setToolTip(kIdleVoiceTip);
        qDebug().noquote() << "[MainWindow] 录音已停止";
        return;
    }
    qDebug().noquote() << "[MainWindow] 开始录音...";
    if (!nim::Audio::StartCapture(kVoiceCallId, std::string(), 0, kCaptureVolume)) {
        qDebug().noquote() << "[MainWindow] 录音启动失败";
        return;
    }
    voiceRecording = true;
    button->setStyleSheet(palette::sheet(kRecordingSheet));
    button->setToolTip(QStringLiteral("点击停止录音"));
    qDebug().noquote() << "[MainWindow] 录音已开始";
}

// The message body carries the length as text: when voiceSeconds gives 5, it is "duration:5". The
// clip goes to the chat open when the signal arrives; with none open it is logged but not sent.
void MainWindow::sendRecordedVoice(const QString &filePath, int duration)
{
    const int seconds = sendrules::voiceSeconds(duration);
    qDebug().noquote() << "[MainWindow] 录音完成, 发送语音消息:" << filePath
                       << "duration(ms):" << duration << "→(s):" << seconds;
    if (currentConversationId.isEmpty())
        return;
    QString msgId;
    NimService::instance()->sendMessage(currentConversationId,
                                        QStringLiteral("duration:%1").arg(seconds), MsgType::Audio,
                                        filePath, QString(), QJsonObject(), {}, false, &msgId);
    echoOwnMessage(currentConversationId, msgId, MsgType::Audio, filePath);
}

void MainWindow::echoOwnMessage(const QString &conversationId, const QString &msgId, MsgType type,
                                const QString &sentFile)
{
    // The transcript shows one chat, so an echo for another must not be drawn in it. An empty id
    // or a record the service does not hold also draws nothing.
    if (conversationId != currentConversationId || msgId.isEmpty())
        return;
    NimService *service = NimService::instance();
    const MessageInfo record = service->cachedMessage(conversationId, msgId);
    if (record.msgId.isEmpty())
        return;
    messageView->append(sendrules::echoFor(record, service->currentUser.avatarUrl, type, sentFile));
    // The effect is read from the record because onSendMessage has already cleared pendingEffect.
    // The bubble is appended first, as the effect refers to it by message id.
    if (!record.effect.isEmpty())
        messageView->playMessageEffect(msgId, record.effect);
}
