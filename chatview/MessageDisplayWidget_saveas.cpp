/*
 * Saves a message's file to a chosen place and opens files already on disk. openOrSaveFile tries
 * the copy saved earlier, then the sender's own file, and falls back to saveAs, which copies a
 * local source or hands a remote one to saveDownloaded. Both ways end in rememberSaved, which
 * fills m_savedFiles under the key from savedKeyOf, so the next openOrSaveFile with that key can
 * open the file directly.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleMenu.h"
#include "chatview/FileActions.h"
#include "chatview/SaveAs.h"
#include "core/LimitedDownloader.h"
#include "core/MessageKind.h"

#include <QDebug>
#include <QFileInfo>
#include <QUrl>

namespace {

// Any outcome other than Failed counts as saved, here and in the callers.
void logOutcome(saveas::Outcome outcome, const QString &target)
{
    if (outcome == saveas::Outcome::Failed)
        qDebug().noquote() << "[SaveAs] 保存失败:" << target;
    else
        qDebug().noquote() << "[SaveAs] 已保存:" << target;
}

} // namespace

void MessageDisplayWidget::saveAs(const QString &content, MessageKind kind, const QString &sentName,
                                  const QString &savedKey)
{
    saveas::Proposal proposal = saveas::propose(content, kind, QDateTime::currentDateTime());
    if (!proposal.hasSource())
        return;
    const bool picture = kind == MessageKind::Image;
    const QString target = saveas::chooseTarget(this, proposal, sentName, picture);
    // Without a target nothing is copied, downloaded or reported.
    if (target.isEmpty())
        return;
    if (!proposal.localSource.isEmpty()) {
        const saveas::Outcome outcome = saveas::copyLocal(proposal.localSource, target);
        logOutcome(outcome, target);
        if (outcome == saveas::Outcome::Failed)
            saveas::reportFailure(this, target);
        else
            rememberSaved(savedKey, target);
        return;
    }
    qDebug().noquote() << "[SaveAs] 下载远端文件:" << proposal.remoteUrl;
    saveDownloaded(QUrl(proposal.remoteUrl), target, savedKey);
}

void MessageDisplayWidget::saveDownloaded(const QUrl &url, const QString &target,
                                          const QString &savedKey)
{
    // The target is written only after the download succeeded, so a failed one leaves a file
    // already there untouched.
    const auto done = [this, target, savedKey](const LimitedDownloader::Result &result) {
        if (!result.ok()) {
            qDebug().noquote() << "[SaveAs] 下载失败:" << result.errorText;
            saveas::reportFailure(this, target);
            return;
        }
        const saveas::Outcome outcome = saveas::writeBytes(target, result.bytes);
        logOutcome(outcome, target);
        if (outcome == saveas::Outcome::Failed)
            saveas::reportFailure(this, target);
        else
            rememberSaved(savedKey, target);
    };
    if (!LimitedDownloader::instance()->get(url.toString(), LimitedDownloader::Kind::File, this,
                                            done)) {
        qDebug().noquote() << "[SaveAs] 不下载此地址";
        saveas::reportFailure(this, target);
    }
}

// Tells the user about each save, but notes it for reopening only when the message has a key; a
// second save under the same key replaces the first path.
void MessageDisplayWidget::rememberSaved(const QString &savedKey, const QString &target)
{
    saveas::reportSaved(this, target);
    if (!savedKey.isEmpty())
        m_savedFiles.insert(savedKey, target);
}

QString MessageDisplayWidget::savedKeyOf(const BubbleSpec &message) const
{
    if (message.msgId.isEmpty())
        return QString();
    // Each part after its length: no sender or id a peer picks reads as another's.
    const QString own = message.isSelf ? QStringLiteral("1") : QStringLiteral("0");
    // A peer's message "12" from sender "c" in conversation "ab" gives "02:ab1:c2:12". Without the
    // lengths, sender "1" with id "23" and sender "12" with id "3" would both end in "123".
    QString key = own;
    for (const QString *part : {&m_conversationId, &message.senderId, &message.msgId})
        key += QString::number(part->size()) + QLatin1Char(':') + *part;
    return key;
}

void MessageDisplayWidget::openOrSaveFile(const BubbleSpec &message)
{
    const QString key = savedKeyOf(message);
    const QString saved = key.isEmpty() ? QString() : m_savedFiles.value(key);
    const QString own = messagekind::ownFilePath(message.isSelf, message.localPath);
    // A path whose file was moved or deleted, or that is a folder, is passed over; when neither
    // path is left, the file is saved again.
    for (const QString &path : {saved, own}) {
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            fileactions::openWithSystem(path);
            return;
        }
    }
    const bubblemenu::Subject subject = bubblemenu::subjectOf(message);
    saveAs(subject.content, subject.kind, subject.sentName, key);
}
