#include "mainwindow/ReceiveRules.h"

#include "chatview/MessageKinds.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace receiverules {

namespace {

constexpr int kNotificationChars = 50;
constexpr int kQuoteChars = 40;

QString cut(const QString &text, int chars)
{
    return text.size() > chars ? text.left(chars) + QStringLiteral("...") : text;
}

QString chainNotification(const QString &content)
{
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    const QJsonObject chain = doc.object();
    QString title = chain.value(QLatin1String("title")).toString();
    if (!doc.isObject() || title.isEmpty())
        title = QStringLiteral("接龙");
    const QJsonValue items = chain.value(QLatin1String("items"));
    const int count = items.isArray() ? int(items.toArray().size()) : 0;
    return QStringLiteral("[接龙] %1（%2条）").arg(title).arg(count);
}

} // namespace

bool needsNotification(bool windowVisible, const QString &conversationId,
                       const QString &currentConversationId)
{
    return !windowVisible || conversationId != currentConversationId;
}

QString notificationTitle(const QString &conversationId, const QList<ConversationInfo> &list,
                          const QMap<QString, QString> &aiPartnerNames)
{
    const ConversationInfo *entry = conversationFor(conversationId, list);
    const QString title = entry ? entry->name : conversationId;
    if (title == conversationId && !aiPartnerNames.value(conversationId).isEmpty())
        return aiPartnerNames.value(conversationId);
    return title;
}

QString notificationText(const QString &kind, const QString &content)
{
    static const QMap<QString, QString> byKind = {
        {QStringLiteral("image"), QStringLiteral("[图片]")},
        {QStringLiteral("audio"), QStringLiteral("[语音]")},
        {QStringLiteral("call"), messagekinds::callRecordPreview()},
        {QStringLiteral("checkin"), QStringLiteral("[打卡]")},
    };
    QString text = byKind.value(kind, content);
    if (kind == QLatin1String("chain"))
        text = chainNotification(content);
    return cut(text, kNotificationChars);
}

QString quoteText(const QString &kind, const QString &content)
{
    if (kind == QLatin1String("text"))
        return cut(content, kQuoteChars);
    if (kind == QLatin1String("image"))
        return QStringLiteral("[图片]");
    return QStringLiteral("[消息]");
}

QString replyFrom(bool isSelf, const QString &conversationName)
{
    if (isSelf)
        return QStringLiteral("我");
    return conversationName.isEmpty() ? QStringLiteral("对方") : conversationName;
}

QString replyBarText(const QString &from, const QString &quoted)
{
    return QStringLiteral("回复 %1：%2").arg(from, quoted);
}

QString inlineQuote(const QString &quoted)
{
    return QStringLiteral("「%1」\n").arg(quoted);
}

QString memoTitle(const QString &conversationName)
{
    return conversationName.isEmpty() ? QStringLiteral("聊天记录")
                                      : conversationName + QStringLiteral("的消息");
}

QString remoteRecallTip(const QString &operatorNick)
{
    return (operatorNick.isEmpty() ? QStringLiteral("对方") : operatorNick) +
           QStringLiteral("撤回了一条消息");
}

const ConversationInfo *conversationFor(const QString &id, const QList<ConversationInfo> &list)
{
    for (const ConversationInfo &entry : list) {
        if (entry.conversationId == id)
            return &entry;
    }
    return nullptr;
}

} // namespace receiverules
