/*
 * Turns search input and results into the texts, pieces and counts that the result page shows,
 * holding no state of its own. One matcher, forEachMatch, cuts a text around the keyword and feeds
 * both the HTML and the piece form, so the two mark the same places. Previews are cut around the
 * first match, and sections() decides from the counts alone which titles and notices appear.
 */
#include "mainwindow/SearchRules.h"

#include "chatview/EmojiTable.h"
#include "core/Palette.h"
#include "core/SearchText.h"

#include <QSet>

#include <algorithm>

namespace searchrules {

namespace {

constexpr int kEmojiSize = 16;
// Characters kept before a match that lies past the start of the preview.
constexpr int kLeadIn = 10;
const QString kCut = QStringLiteral("...");
const char kHighlight[] = "<span style=\"color:$accent;font-weight:600;\">%1</span>";

// Emoji codes show as their pictures, as in the bubble.
QString escaped(const QString &text)
{
    return containsEmojiCode(text) ? emojiTextToHtml(text, kEmojiSize) : text.toHtmlEscaped();
}

QString highlightSpan()
{
    // The palette's colour is put in once, at the first call; "%1" stays open for the match.
    static const QString span = palette::sheet(kHighlight);
    return span;
}

// Calls onText for each stretch between matches and onMatch for each case-insensitive match of
// the keyword, in order.
template<class Text, class Match>
void forEachMatch(const QString &text, const QString &keyword, Text onText, Match onMatch)
{
    // Matches don't overlap, as the search resumes behind the last one: "aa" in "aaa" gives one
    // match and then the rest "a". An empty keyword would match everywhere without moving on, so
    // it skips the loop and the whole text goes to onText. onText may get empty stretches, for
    // instance when the text starts with a match.
    qsizetype from = 0;
    if (!keyword.isEmpty()) {
        for (qsizetype at = text.indexOf(keyword, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(keyword, from, Qt::CaseInsensitive)) {
            onText(text.mid(from, at - from));
            onMatch(text.mid(at, keyword.size()));
            from = at + keyword.size();
        }
    }
    onText(text.mid(from));
}

} // namespace

QString keyword(const QString &fieldText)
{
    return fieldText.trimmed();
}

QString highlightKeyword(const QString &text, const QString &keyword)
{
    QString html;
    // The text is cut first and each part escaped afterwards. Escaping first would let a keyword
    // such as "amp" match inside "&amp;" and break the entity.
    forEachMatch(
        text, keyword, [&html](const QString &plain) { html += escaped(plain); },
        [&html](const QString &match) { html += highlightSpan().arg(match.toHtmlEscaped()); });
    return html;
}

QList<MarkedPiece> markedPieces(const QString &text, const QString &keyword)
{
    QList<MarkedPiece> pieces;
    const auto onText = [&pieces](const QString &plain) {
        // Empty stretches before, between or after matches make no piece, so an empty text gives
        // an empty list.
        if (plain.isEmpty())
            return;
        if (!containsEmojiCode(plain)) {
            pieces.append({plain, false, QString()});
            return;
        }
        for (const EmojiPiece &piece : emojiPieces(plain))
            pieces.append({piece.text, false, piece.picturePath});
    };
    forEachMatch(text, keyword, onText, [&pieces](const QString &match) {
        pieces.append({match, true, QString()});
    });
    return pieces;
}

QString messagePreview(const MessageInfo &message, const QString &keyword)
{
    const QString full = searchtext::hitText(message);
    if (full.size() <= kPreviewLength)
        return full;
    const qsizetype at = keyword.isEmpty() ? -1 : full.indexOf(keyword, 0, Qt::CaseInsensitive);
    if (at < 0 || at + keyword.size() <= kPreviewLength)
        return full.left(kPreviewLength) + kCut;
    // The match lies past the cut: the preview shows the part around it.
    qsizetype start = std::clamp<qsizetype>(at - kLeadIn, 0, full.size() - kPreviewLength);
    // A start between the two halves of a surrogate pair would show a broken character, so it
    // moves back to the first half.
    if (start > 0 && full.at(start).isLowSurrogate())
        --start;
    // A keyword longer than the room left widens the preview so that the match is shown whole.
    const qsizetype length = std::max<qsizetype>(kPreviewLength, at + keyword.size() - start);
    QString shown = kCut + full.mid(start, length);
    if (start + length < full.size())
        shown += kCut;
    return shown;
}

QList<TeamInfoData> matchingTeams(const QList<TeamInfoData> &teams, const QString &keyword)
{
    QList<TeamInfoData> found;
    for (const TeamInfoData &team : teams) {
        // An empty keyword is contained in every name and would return all teams.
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
    // The set finds duplicates while the list keeps the order of first appearance.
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
        // With 45 messages the title says 45, 30 rows are built and the "more" row counts the
        // other 15.
        out.messageRows = std::min(messages, kMaxMessageRows);
        if (messages > kMaxMessageRows)
            out.moreText = QStringLiteral("还有 %1 条结果...").arg(messages - kMaxMessageRows);
    }
    if (contacts == 0 && teams == 0 && messages == 0)
        out.emptyText = QStringLiteral("未找到与\"%1\"相关的内容").arg(keyword);
    return out;
}

} // namespace searchrules
