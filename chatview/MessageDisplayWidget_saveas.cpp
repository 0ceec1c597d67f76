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

void logOutcome(saveas::Outcome outcome, const QString &target)
{
    if (outcome == saveas::Outcome::Failed)
        qDebug().noquote() << "[SaveAs] 保存失败:" << target;
    else
        qDebug().noquote() << "[SaveAs] 已保存:" << target;
}

} // namespace

void MessageDisplayWidget::saveAs(const QString &content, MessageKind kind, const QString &sentName,
                                  const QString &msgId)
{
    saveas::Proposal proposal = saveas::propose(content, kind, QDateTime::currentDateTime());
    if (!proposal.hasSource())
        return;
    const bool picture = kind == MessageKind::Image;
    const QString target = saveas::chooseTarget(this, proposal, sentName, picture);
    if (target.isEmpty())
        return;
    if (!proposal.localSource.isEmpty()) {
        const saveas::Outcome outcome = saveas::copyLocal(proposal.localSource, target);
        logOutcome(outcome, target);
        if (outcome == saveas::Outcome::Failed)
            saveas::reportFailure(this, target);
        else
            rememberSaved(msgId, target);
        return;
    }
    qDebug().noquote() << "[SaveAs] 下载远端文件:" << proposal.remoteUrl;
    saveDownloaded(QUrl(proposal.remoteUrl), target, msgId);
}

void MessageDisplayWidget::saveDownloaded(const QUrl &url, const QString &target,
                                          const QString &msgId)
{
    const auto done = [this, target, msgId](const LimitedDownloader::Result &result) {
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
            rememberSaved(msgId, target);
    };
    if (!LimitedDownloader::instance()->get(url.toString(), LimitedDownloader::Kind::File, this,
                                            done)) {
        qDebug().noquote() << "[SaveAs] 不下载此地址";
        saveas::reportFailure(this, target);
    }
}

void MessageDisplayWidget::rememberSaved(const QString &msgId, const QString &target)
{
    saveas::reportSaved(this, target);
    if (!msgId.isEmpty())
        m_savedFiles.insert(msgId, target);
}

void MessageDisplayWidget::openOrSaveFile(const BubbleSpec &message)
{
    const QString saved = m_savedFiles.value(message.msgId);
    const QString own = messagekind::ownFilePath(message.isSelf, message.localPath);
    for (const QString &path : {saved, own}) {
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            fileactions::openWithSystem(path);
            return;
        }
    }
    const bubblemenu::Subject subject = bubblemenu::subjectOf(message);
    saveAs(subject.content, subject.kind, subject.sentName, message.msgId);
}
