#include "mainwindow/ChatPage.h"

#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Clock.h"
#include "core/FileChooser.h"
#include "core/FileLimit.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "core/ToastManager.h"
#include "im/ChatLog.h"
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/Messages.h"
#include "mainwindow/ContentGuard.h"
#include "mainwindow/OpenChat.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/SendRules.h"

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

#include <utility>

// Sending from the chat page: the text with its effect, reply and mentions, the pictures pasted
// into the input box, files and voice clips. Every send is drawn at once from the record the send
// returns, which the open chat's log takes, with its id, time and status, so the bubble can be
// recalled, deleted and quoted, and shows when the send fails.

namespace {

constexpr int kEffectMenuGap = 4;
// Tries at a free name for one pasted picture before it counts as unsaved.
constexpr int kImageNameTries = 100;

const char *const kRecordingSheet =
    "QToolButton { background-color: $recording; border-radius: 12px; font-size: 16px; }";

const QString kIdleVoiceTip = QStringLiteral("按住说话");

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void ChatPage::sendMessage()
{
    const QString text = m_input->toPlainText().trimmed();
    const QList<QPixmap> images = m_input->pendingImages();
    const bool hasText = !text.isEmpty();
    qDebug().noquote() << "[onSendMessage] content:"
                       << servertext::logged(text, servertext::kLoggedMessageChars)
                       << "hasText:" << yesNo(hasText) << "hasImages:" << yesNo(!images.isEmpty())
                       << "conversationId:" << m_chat->id();
    if (!hasText && !images.isEmpty())
        qDebug().noquote() << "[onSendMessage] 只发送图片，跳过文字";
    if ((!hasText && images.isEmpty()) || !m_chat->isOpen()) {
        qDebug().noquote() << "[onSendMessage] 放弃发送：内容为空或会话ID为空";
        return;
    }

    const ChatServices &services = m_services;
    const QDateTime now = clock::now();
    const QString warning = hasText ? contentGuardWarning(text) : QString();
    if (!warning.isEmpty())
        ToastManager::instance()->showToast(warning, ToastManager::Info, this);

    // The effect and the quote go with this send only, even when it carries no text.
    OpenChat &chat = *m_chat;
    const QString effect = std::exchange(chat.effect, QString());
    const QJsonObject reply = chat.reply;
    cancelReply();

    QStringList mentions;
    bool mentionAll = false;
    if (hasText && chat.isTeam())
        mentions =
            sendrules::mentionedAccounts(text, chat.mentionAccounts, chat.mentionAll, mentionAll);
    chat.mentionAccounts.clear();
    chat.mentionAll = false;

    if (hasText) {
        const MessageInfo record = services.messages->send(
            m_chat->id(), text, MsgType::Text, QString(), effect, reply, mentions, mentionAll);
        qDebug().noquote() << "[onSendMessage] 发送文本结果:" << yesNo(sendrules::wentOut(record));
    }
    if (!warning.isEmpty()) {
        services.messages->sendTipMessage(m_chat->id(), warning);
        m_transcript->append(bubblespec::tip(warning, now));
    }
    sendPendingImages(images);

    m_input->clear();
    services.conversations->resetUnreadCount(m_chat->id());
}

void ChatPage::sendPendingImages(const QList<QPixmap> &images)
{
    const ChatServices &services = m_services;
    for (const QPixmap &image : images) {
        const QString path = savePastedImage(image);
        if (path.isEmpty()) {
            qDebug().noquote() << "[onSendMessage] 图片保存失败，未发送";
            ToastManager::instance()->showToast(QStringLiteral("图片保存失败，未发送"),
                                                ToastManager::Error, this);
            continue;
        }
        services.messages->send(m_chat->id(), QStringLiteral("[图片]"), MsgType::Image, path);
    }
}

QString ChatPage::savePastedImage(const QPixmap &image)
{
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return QString();
    const qint64 ms = clock::now().toMSecsSinceEpoch();
    // The temporary folder is shared: a new file is created for each picture, never an existing
    // one (or a link planted there) written through.
    for (int attempt = 0; attempt < kImageNameTries; ++attempt) {
        const QString path = folder + QLatin1Char('/') + sendrules::pastedImageName(ms, attempt);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path))
                continue;
            return QString();
        }
        if (image.save(&file, "PNG") && file.flush())
            return path;
        file.remove();
        return QString();
    }
    return QString();
}

void ChatPage::sendFileByPath(const QString &filePath)
{
    if (!m_chat->isOpen() || filePath.isEmpty())
        return;
    const QFileInfo info(filePath);
    if (!info.exists() || !info.isFile()) {
        ToastManager::instance()->showToast(QStringLiteral("文件不存在"), ToastManager::Error,
                                            this);
        return;
    }
    const ChatServices &services = m_services;
    const MsgType type = sendrules::isImageFile(filePath) ? MsgType::Image : MsgType::File;
    const MessageInfo record =
        services.messages->send(m_chat->id(), info.fileName(), type, filePath);
    // The service refuses such a file before it is read; the bubble's mark says why too.
    if (record.status == msgstatus::kFailed && filelimit::tooLarge(info.size()))
        ToastManager::instance()->showToast(filelimit::tooLargeText(), ToastManager::Error, this);
    services.conversations->resetUnreadCount(m_chat->id());
}

void ChatPage::chooseFileToSend()
{
    if (!m_chat->isOpen())
        return;
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"), filechooser::startDir());
    if (!path.isEmpty())
        sendFileByPath(path);
}

void ChatPage::showEffectMenu()
{
    QMenu menu(this);
    menu.setStyleSheet(panes::toolMenuSheet());
    for (const sendrules::EffectRow &row : sendrules::effectRows()) {
        QAction *action = menu.addAction(row.menuText);
        action->setData(row.key);
        if (!m_chat->effect.isEmpty() && row.key == m_chat->effect) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    QAction *chosen =
        menu.exec(m_effectBtn->mapToGlobal(QPoint(0, m_effectBtn->height() + kEffectMenuGap)));
    if (!chosen)
        return;
    m_chat->effect = chosen->data().toString();
    ToastManager::instance()->showToast(sendrules::effectChosenToast(m_chat->effect),
                                        ToastManager::Info, this);
}

void ChatPage::toggleVoiceRecording()
{
    if (m_voiceRecording) {
        qDebug().noquote() << "[MainWindow] 停止录音...";
        m_services.imLink->stopVoiceCapture();
        showVoiceIdle();
        qDebug().noquote() << "[MainWindow] 录音已停止";
        return;
    }
    qDebug().noquote() << "[MainWindow] 开始录音...";
    if (!m_services.imLink->startVoiceCapture()) {
        qDebug().noquote() << "[MainWindow] 录音启动失败";
        ToastManager::instance()->showToast(QStringLiteral("录音启动失败"), ToastManager::Info,
                                            this);
        return;
    }
    m_voiceRecording = true;
    m_voiceChatId = m_chat->id();
    // Over the button's own sheet, which comes back when the recording stops.
    m_voiceIdleSheet = m_voiceBtn->styleSheet();
    m_voiceBtn->setStyleSheet(m_voiceIdleSheet + palette::sheet(kRecordingSheet));
    m_voiceBtn->setToolTip(QStringLiteral("点击停止录音"));
    qDebug().noquote() << "[MainWindow] 录音已开始";
}

void ChatPage::showVoiceIdle()
{
    m_voiceRecording = false;
    m_voiceBtn->setStyleSheet(m_voiceIdleSheet);
    m_voiceBtn->setToolTip(kIdleVoiceTip);
}

// A recording that failed is told in the chat it was made in, at once: while the user still
// holds the button (its input never gave sound), or right after they let go.
void ChatPage::onVoiceRecordFailed()
{
    const QString recordedIn = std::exchange(m_voiceChatId, QString());
    if (!m_chat->isOpen() || recordedIn != m_chat->id())
        return;
    if (m_voiceRecording)
        showVoiceIdle();
    qDebug().noquote() << "[MainWindow] 录音失败, 没有录到声音:" << recordedIn;
    ToastManager::instance()->showToast(QStringLiteral("录音失败，没有录到声音"),
                                        ToastManager::Info, this);
}

void ChatPage::sendRecordedVoice(const QString &filePath, int duration)
{
    const int seconds = sendrules::voiceSeconds(duration);
    qDebug().noquote() << "[MainWindow] 录音完成, 发送语音消息:" << filePath
                       << "duration(ms):" << duration << "→(s):" << seconds;
    const QString recordedIn = std::exchange(m_voiceChatId, QString());
    if (!m_chat->isOpen())
        return;
    if (!recordedIn.isEmpty() && recordedIn != m_chat->id()) {
        qDebug().noquote() << "[MainWindow] 录音所属的会话已离开, 不发送:" << recordedIn;
        return;
    }
    m_services.messages->send(m_chat->id(), QStringLiteral("duration:%1").arg(seconds),
                              MsgType::Audio, filePath);
}

void ChatPage::drawOwnSend(int index)
{
    const ChatLog &log = *m_chat->log();
    const MessageInfo &record = log.at(index);
    const ChatLog::OwnSend *sent = log.ownSend(index);
    m_transcript->append(
        sendrules::echoFor(record, m_services.session->user().avatarUrl, sent->type, sent->file));
    if (!record.effect.isEmpty())
        m_transcript->playMessageEffect(record.msgId, record.effect);
}
