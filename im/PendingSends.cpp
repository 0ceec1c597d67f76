#include "im/PendingSends.h"

#include "core/MessageKind.h"
#include "core/Paths.h"
#include "core/PictureCopies.h"
#include "im/MessageStore.h"
#include "im/Messages.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// The clip a voice message was recorded to: a bare file name in the recordings folder.
QString recordedClip(const QString &fileName)
{
    if (fileName.isEmpty() || QFileInfo(fileName).fileName() != fileName ||
        fileName == QLatin1String("..") || fileName == QLatin1String("."))
        return QString();
    const QString path = QDir(paths::audioDir()).filePath(fileName);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

PendingSends::PendingSends(Messages *messages, const PendingSendsSeams &seams, QObject *parent)
    : QObject(parent)
    , m_messages(messages)
    , m_seams(seams)
{
    connect(m_messages, &Messages::sendStatusChanged, this, &PendingSends::onSendStatusChanged);
}

int PendingSends::resendAll()
{
    MessageStore *store = m_seams.messageStore();
    // What an earlier session sent again and heard nothing of is in the store as it was.
    m_waiting.clear();
    if (!store || !store->isOpen())
        return 0;
    int handed = 0;
    for (const MessageInfo &record : store->loadSending(kMaxPerSignIn)) {
        // A held record is this session's own send: its answer is still to come.
        if (!m_messages->cachedMessage(record.sessionId, record.msgId).msgId.isEmpty())
            continue;
        m_waiting.insert(record.msgId, record);
        resend(record);
        ++handed;
    }
    if (handed > 0)
        qDebug() << "[PendingSends] 重发上次未发完的消息:" << handed;
    return handed;
}

// A picture, clip or own file whose file is gone has nothing to send from: it fails, as does a
// kind that is not sent again.
void PendingSends::resend(const MessageInfo &record)
{
    QString file;
    MsgType type = MsgType::File;
    const MessageKind kind = messagekind::of(record);
    if (kind == MessageKind::Text || kind == MessageKind::Call ||
        messagekind::isCustomPayload(kind)) {
        m_messages->resend(record, MsgType::Text);
        return;
    }
    switch (kind) {
    case MessageKind::Image: {
        type = MsgType::Image;
        const QString pictures = paths::accountImageDir(m_seams.accid());
        file = picturecopies::find(pictures, record.msgId);
        if (!file.isEmpty())
            break;
        // Ended before its copy was made: it goes from the picture the user picked, which the
        // transcript finds by its copy from now on.
        file = messagekind::ownFilePath(record.isSelf, record.localPath);
        if (!file.isEmpty())
            picturecopies::keepFileLater(pictures, record.msgId, file);
        break;
    }
    case MessageKind::Audio:
        type = MsgType::Audio;
        file = recordedClip(record.content);
        break;
    case MessageKind::File:
        // Only the file the user picked is read; one sent on by its address goes by it again.
        file = messagekind::ownFilePath(record.isSelf, record.localPath);
        if (file.isEmpty() && !messagekind::travellingAttachment(record.content).isEmpty()) {
            m_messages->resend(record, MsgType::File);
            return;
        }
        break;
    default:
        break;
    }
    if (file.isEmpty())
        m_messages->failSend(record);
    else
        m_messages->resend(record, type, file);
}

void PendingSends::onSendStatusChanged(const QString &conversationId, const QString &msgId,
                                       const QString &status)
{
    const auto it = m_waiting.constFind(msgId);
    if (it == m_waiting.constEnd() || it->sessionId != conversationId ||
        status == msgstatus::kSending)
        return;
    MessageInfo record = it.value();
    m_waiting.erase(it);
    // A held record was written with its answer already.
    if (!m_messages->cachedMessage(conversationId, msgId).msgId.isEmpty())
        return;
    MessageStore *store = m_seams.messageStore();
    if (!store)
        return;
    record.status = status;
    store->enqueue(record);
}
