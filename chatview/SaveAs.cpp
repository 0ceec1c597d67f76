/*
 * Turns a message's content into a save proposal, lets the person pick a target and writes the
 * file there. propose sorts the content into a local path, an attachment JSON or a web address; an
 * empty Proposal means there is nothing to save. chooseTarget improves the name before the dialog
 * opens, and then copyLocal or writeBytes does the writing. Both end in settle, which needs to
 * know whether the target existed before the write.
 */
#include "chatview/SaveAs.h"

#include "chatview/FileActions.h"
#include "chatview/ImageFiles.h"
#include "core/AtomicFile.h"
#include "core/FileChooser.h"
#include "core/MessageKind.h"
#include "core/PrivateFiles.h"
#include "core/ToastManager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace saveas {

namespace {

QString fallbackName(MessageKind kind, const QDateTime &now, const QString &ext)
{
    // With an ext of "dat", 5 March 2024 at 14:07:09 gives a name ending in
    // "_20240305_140709.dat".
    QString name = QStringLiteral("Nuvarin_") + messagekind::name(kind) + QLatin1Char('_') +
                   now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    if (!ext.isEmpty())
        name += QLatin1Char('.') + ext;
    return name;
}

Proposal fromAttachment(const QString &content, MessageKind kind, bool isImage,
                        const QDateTime &now)
{
    // Content that is not a JSON object parses to an empty one, so every lookup below yields an
    // empty string and propose drops the result for want of a source.
    const QJsonObject attachment = QJsonDocument::fromJson(content.toUtf8()).object();
    Proposal proposal;
    proposal.remoteUrl = attachment.value(QStringLiteral("url")).toString();
    QString name = bareName(attachment.value(QStringLiteral("name")).toString());
    // A picture's name without a picture suffix is dropped whole, so that the fallback name with a
    // checked "ext" replaces it.
    if (isImage && !imagefiles::isPictureSuffix(QFileInfo(name).suffix()))
        name.clear();
    if (name.isEmpty()) {
        QString ext = attachment.value(QStringLiteral("ext")).toString();
        if (isImage && !imagefiles::isPictureSuffix(ext))
            ext.clear();
        // Only other files fall back to "dat"; a picture without a usable "ext" keeps a name with
        // no suffix.
        if (ext.isEmpty() && !isImage)
            ext = QStringLiteral("dat");
        name = fallbackName(kind, now, ext);
    }
    proposal.name = name;
    return proposal;
}

// The kinds whose bubble hands over a file of this machine: a picture's kept copy, the user's own
// file, a voice clip. Any other kind's content is the sender's text.
bool holdsLocalFile(MessageKind kind)
{
    return kind == MessageKind::Image || kind == MessageKind::File || kind == MessageKind::Audio;
}

Outcome settle(bool written, const QString &target, bool isNew)
{
    if (!written)
        return Outcome::Failed;
    if (isNew)
        privatefiles::giveUsualMode(target);
    return Outcome::Saved;
}

} // namespace

QString bareName(const QString &name)
{
    // QFileInfo splits at backslashes only on Windows, so they become slashes first:
    // "C:\docs\a.txt" gives "a.txt" on every platform. A name that ends in a separator gives an
    // empty string.
    return QFileInfo(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

void proposeSentName(Proposal &proposal, const QString &sentName, bool isImage)
{
    const QString name = bareName(sentName);
    // fileName() hands back "." and ".." unchanged, and both mean folders, so the proposed name
    // stays as it was.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return;
    if (isImage && !imagefiles::isPictureSuffix(QFileInfo(name).suffix()))
        return;
    proposal.name = name;
}

QString chooseTarget(QWidget *parent, Proposal &proposal, const QString &sentName, bool isImage)
{
    proposeSentName(proposal, sentName, isImage);
    return isImage ? fileactions::chooseSaveName(parent, proposal.name, filechooser::startDir())
                   : fileactions::chooseSaveName(parent, proposal.name);
}

Proposal propose(const QString &content, MessageKind kind, const QDateTime &now)
{
    const bool isImage = kind == MessageKind::Image;
    Proposal proposal;
    const QFileInfo local(content);
    // A path whose file is gone fails this test and, starting with neither a brace nor a web
    // scheme, ends in the empty proposal.
    if (!content.isEmpty() && holdsLocalFile(kind) && local.isFile()) {
        proposal.localSource = content;
        proposal.name = local.fileName();
        // The suffix is added, not exchanged: "a1.bin" whose bytes are found to be png becomes
        // "a1.bin.png".
        if (isImage && !imagefiles::isPictureSuffix(local.suffix()))
            proposal.name += QLatin1Char('.') + detectImageSuffix(imagefiles::fileHead(content));
    } else if (content.startsWith(QLatin1Char('{'))) {
        proposal = fromAttachment(content, kind, isImage, now);
    } else if (content.startsWith(QLatin1String("http://")) ||
               content.startsWith(QLatin1String("https://"))) {
        proposal.remoteUrl = content;
        // Only the path counts, so a query never gets into the name: "/a/b%20c.pdf" gives "b
        // c.pdf". Decoding comes before bareName, so an encoded slash separates folders too.
        proposal.name = bareName(QUrl(content).path(QUrl::FullyDecoded));
    } else {
        return Proposal();
    }
    if (!proposal.hasSource())
        return Proposal();
    if (proposal.name.isEmpty())
        proposal.name = fallbackName(kind, now, QStringLiteral("dat"));
    return proposal;
}

Outcome copyLocal(const QString &source, const QString &target)
{
    // Canonical paths resolve links, so a target that is a link to the source is recognised. The
    // path is empty for a file that does not exist; a missing source therefore goes on to the
    // copy.
    const QString canonicalSource = QFileInfo(source).canonicalFilePath();
    if (!canonicalSource.isEmpty() && canonicalSource == QFileInfo(target).canonicalFilePath())
        return Outcome::AlreadyThere;
    // Asked before the copy, because afterwards the target exists in either case.
    const bool isNew = !QFileInfo::exists(target);
    return settle(atomicfile::copy(source, target), target, isNew);
}

Outcome writeBytes(const QString &target, const QByteArray &bytes)
{
    const bool isNew = !QFileInfo::exists(target);
    return settle(atomicfile::write(target, bytes), target, isNew);
}

void reportFailure(QWidget *parent, const QString &target)
{
    ToastManager::instance()->showToast(
        QStringLiteral("保存失败：%1").arg(QFileInfo(target).fileName()), ToastManager::Error,
        parent);
}

void reportSaved(QWidget *parent, const QString &target)
{
    ToastManager::instance()->showToast(
        QStringLiteral("已保存到 %1").arg(QDir::toNativeSeparators(target)), ToastManager::Success,
        parent);
}

} // namespace saveas
