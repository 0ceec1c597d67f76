/*
 * Decides what a message being sent looks like and carries: clip lengths, file names, echo
 * bubbles, effects and mentions. echoFor starts from the bubble built from the service's record
 * and, for anything sent from a file, overrides the parts that must show the local file. The
 * functions keep no state besides the constant effect table.
 */
#include "mainwindow/SendRules.h"

#include "chatview/ImageFiles.h"
#include "chatview/MediaRules.h"
#include "chatview/MessageKinds.h"
#include "core/MessageKind.h"

#include <QFileInfo>
#include <QImageReader>

namespace sendrules {

namespace {

constexpr int kShortClipMs = 1500;

} // namespace

int voiceSeconds(int durationMs)
{
    // 1499 ms gives 1 and 1500 ms gives 2. The early return also keeps a clip under 500 ms from
    // rounding to 0.
    if (durationMs < kShortClipMs)
        return 1;
    return (durationMs + 500) / 1000;
}

bool isImageFile(const QString &path)
{
    // Only the name counts here, so a picture suffix doesn't mean the file can be read; echoFor
    // tests that separately.
    return imagefiles::isPictureSuffix(QFileInfo(path).suffix());
}

QString pastedImageName(qint64 msecsSinceEpoch, int attempt)
{
    const QString stem = QStringLiteral("im_img_") + QString::number(msecsSinceEpoch);
    if (attempt <= 0)
        return stem + QStringLiteral(".png");
    return stem + QLatin1Char('_') + QString::number(attempt) + QStringLiteral(".png");
}

QString fileEchoText(const QString &name, qint64 bytes)
{
    // Both values go in with one arg() call, so a "%2" inside a file name is left as it is.
    return QStringLiteral("[文件] %1 (%2)").arg(name, messagekind::sizeText(bytes));
}

QString undecodedImageEchoText(const QString &name)
{
    return QStringLiteral("[图片] %1").arg(name);
}

BubbleSpec echoFor(const MessageInfo &record, const QString &ownAvatar, MsgType type,
                   const QString &sentFile)
{
    BubbleSpec rowSpec = bubbleFor(record, BubbleSender{QString(), ownAvatar});
    // Text, or a message without a local file, keeps the bubble exactly as the record gives it.
    if (type == MsgType::Text || sentFile.isEmpty())
        return rowSpec;
    const QFileInfo file(sentFile);
    rowSpec.reply = QJsonObject();
    // The file itself is probed, since a picture suffix can sit on data no image plugin reads;
    // such a file falls to the text echo below.
    if (type == MsgType::Image && QImageReader(sentFile).canRead()) {
        rowSpec.kind = BubbleSpec::Kind::LocalImage;
        rowSpec.imagePath = sentFile;
        rowSpec.text.clear();
    } else if (type == MsgType::Image) {
        rowSpec.kind = BubbleSpec::Kind::Text;
        rowSpec.text = undecodedImageEchoText(file.fileName());
    } else if (type == MsgType::Audio) {
        rowSpec.kind = BubbleSpec::Kind::Voice;
        rowSpec.voiceSource = sentFile;
        rowSpec.voiceSeconds = voicepill::secondsOf(messagekinds::voiceDuration(record.duration));
        // The kind alone doesn't clear the text taken from the record, so it is emptied here.
        rowSpec.text.clear();
    } else if (rowSpec.kind != BubbleSpec::Kind::File) {
        // A record that failed before it held the file.
        rowSpec.kind = BubbleSpec::Kind::Text;
        rowSpec.text = fileEchoText(file.fileName(), file.size());
    }
    return rowSpec;
}

bool wentOut(const MessageInfo &record)
{
    // Both tests are needed: a record can have an id and still be marked as failed.
    return !record.msgId.isEmpty() && record.status != msgstatus::kFailed;
}

const QList<EffectRow> &effectRows()
{
    // Built once and returned by reference, so callers may keep references to its rows.
    static const QList<EffectRow> rows = {
        {QString(), QStringLiteral("无特效"), QString()},
        {QStringLiteral("slam"), QStringLiteral("💥 砰"), QStringLiteral("砰")},
        {QStringLiteral("loud"), QStringLiteral("📢 响亮"), QStringLiteral("响亮")},
        {QStringLiteral("gentle"), QStringLiteral("🍃 温柔"), QStringLiteral("温柔")},
        {QStringLiteral("shake"), QStringLiteral("📳 震动"), QStringLiteral("震动")},
        {QStringLiteral("invisibleInk"), QStringLiteral("🕵️ 隐形墨水"),
         QStringLiteral("隐形墨水")},
    };
    return rows;
}

QString effectChosenToast(const QString &key)
{
    if (key.isEmpty())
        return QStringLiteral("已取消特效");
    // A key that isn't in the table is shown as it is.
    QString name = key;
    for (const EffectRow &row : effectRows()) {
        if (row.key == key)
            name = row.name;
    }
    return QStringLiteral("已选择特效「%1」，将随下一条消息发送").arg(name);
}

QStringList mentionedAccounts(const QString &text, const QMap<QString, QString> &picked,
                              bool allPicked, bool &mentionAll)
{
    // Written on every call, so an earlier value never survives. Typing the words by hand isn't
    // enough without the pick.
    mentionAll = allPicked && text.contains(QStringLiteral("@所有人"));
    QStringList accounts;
    for (auto it = picked.cbegin(); it != picked.cend(); ++it) {
        if (it.key().isEmpty() || it.value().isEmpty())
            continue;
        // Two picked names can lead to the same account, which is added once. The map's key order
        // gives the name order.
        if (text.contains(QLatin1Char('@') + it.key()) && !accounts.contains(it.value()))
            accounts.append(it.value());
    }
    return accounts;
}

} // namespace sendrules
