#include "mainwindow/SearchRules.h"

#include "chatview/EmojiTable.h"
#include "core/MessageKind.h"
#include "core/Palette.h"

#include <QSet>

#include <algorithm>

namespace searchrules {

namespace {

constexpr int kEmojiSize = 16;
const char kHighlight[] = "<span style=\"color:$accent;font-weight:600;\">%1</span>";

bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts) {
        if (text.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

QString fullPreview(const MessageInfo &message)
{
    const QString &content = message.content;
    const MessageKind kind = messagekind::of(message);
    if (kind != MessageKind::Text && kind != MessageKind::File)
        return messagekind::textOf(message);
    // A text or file that names a picture, a document or a page reads as one.
    if (containsAny(content, {".jpg", ".png", ".gif"}))
        return messagekind::textOf(MessageKind::Image, content);
    if (kind == MessageKind::File || containsAny(content, {".pdf", ".doc", ".xlsx"}))
        return messagekind::textOf(MessageKind::File, content);
    if (content.startsWith(QLatin1String("http://")) ||
        content.startsWith(QLatin1String("https://")))
        return QStringLiteral("[链接]");
    return content;
}

// Emoji codes show as their pictures, as in the bubble.
QString escaped(const QString &text)
{
    return containsEmojiCode(text) ? emojiTextToHtml(text, kEmojiSize) : text.toHtmlEscaped();
}

QString highlightSpan()
{
    static const QString span = palette::sheet(kHighlight);
    return span;
}

} // namespace

QString keyword(const QString &fieldText)
{
    return fieldText.trimmed();
}

QString highlightKeyword(const QString &text, const QString &keyword)
{
    if (keyword.isEmpty())
        return escaped(text);
    QString html;
    int from = 0;
    for (int at = text.indexOf(keyword, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(keyword, from, Qt::CaseInsensitive)) {
        html += escaped(text.mid(from, at - from));
        html += highlightSpan().arg(text.mid(at, keyword.size()).toHtmlEscaped());
        from = at + keyword.size();
    }
    return html + escaped(text.mid(from));
}

QString messagePreview(const MessageInfo &message)
{
    const QString preview = fullPreview(message);
    if (preview.size() <= kPreviewLength)
        return preview;
    return preview.left(kPreviewLength) + QStringLiteral("...");
}

QList<TeamInfoData> matchingTeams(const QList<TeamInfoData> &teams, const QString &keyword)
{
    QList<TeamInfoData> found;
    for (const TeamInfoData &team : teams) {
        if (team.name.contains(keyword, Qt::CaseInsensitive))
            found << team;
    }
    return found;
}

QString contactSubtitle(const FriendInfo &info)
{
    QString line = info.account;
    if (!info.username.isEmpty()) {
        if (!line.isEmpty())
            line += QStringLiteral(" · ");
        line += info.username;
    }
    return line;
}

QString initial(const QString &name, const QString &fallback)
{
    return name.isEmpty() ? fallback : name.left(1);
}

QStringList nameCardIds(const QList<FriendInfo> &contacts, const QList<MessageInfo> &messages)
{
    QStringList ids;
    QSet<QString> seen;
    auto add = [&](const QString &id) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    };
    for (const FriendInfo &info : contacts)
        add(info.accid);
    for (const MessageInfo &message : messages)
        add(message.sessionId);
    return ids;
}

Sections sections(int contacts, int teams, int messages, const QString &keyword)
{
    Sections out;
    if (contacts > 0)
        out.contactsTitle = QStringLiteral("联系人 (%1)").arg(contacts);
    if (teams > 0)
        out.teamsTitle = QStringLiteral("群聊 (%1)").arg(teams);
    if (messages > 0) {
        out.messagesTitle = QStringLiteral("聊天记录 (%1)").arg(messages);
        out.messageRows = std::min(messages, kMaxMessageRows);
        if (messages > kMaxMessageRows)
            out.moreText = QStringLiteral("还有 %1 条结果...").arg(messages - kMaxMessageRows);
    }
    if (contacts == 0 && teams == 0 && messages == 0)
        out.emptyText = QStringLiteral("未找到与\"%1\"相关的内容").arg(keyword);
    return out;
}

} // namespace searchrules
