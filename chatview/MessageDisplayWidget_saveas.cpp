#include "chatview/MessageDisplayWidget.h"

#include "chatview/FileActions.h"
#include "chatview/SaveAs.h"
#include "core/LimitedDownloader.h"

#include <QDebug>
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

void MessageDisplayWidget::saveAs(const QString &content, const QString &msgType)
{
    const saveas::Proposal proposal =
        saveas::propose(content, msgType, QDateTime::currentDateTime());
    if (!proposal.hasSource())
        return;
    // The name the person confirms is the name written: no suffix is added after the dialog.
    const QString target = fileactions::chooseSaveName(this, proposal.name);
    if (target.isEmpty())
        return;
    if (!proposal.localSource.isEmpty()) {
        const saveas::Outcome outcome = saveas::copyLocal(proposal.localSource, target);
        logOutcome(outcome, target);
        if (outcome == saveas::Outcome::Failed)
            saveas::reportFailure(this, target);
        return;
    }
    qDebug().noquote() << "[SaveAs] 下载远端文件:" << proposal.remoteUrl;
    saveDownloaded(QUrl(proposal.remoteUrl), target);
}

void MessageDisplayWidget::saveDownloaded(const QUrl &url, const QString &target)
{
    const auto done = [this, target](const LimitedDownloader::Result &result) {
        if (!result.ok()) {
            qDebug().noquote() << "[SaveAs] 下载失败:" << result.errorText;
            saveas::reportFailure(this, target);
            return;
        }
        const saveas::Outcome outcome = saveas::writeBytes(target, result.bytes);
        logOutcome(outcome, target);
        if (outcome == saveas::Outcome::Failed)
            saveas::reportFailure(this, target);
    };
    if (!LimitedDownloader::instance()->get(url.toString(), LimitedDownloader::Kind::File, this,
                                            done)) {
        qDebug().noquote() << "[SaveAs] 不下载此地址";
        saveas::reportFailure(this, target);
    }
}
