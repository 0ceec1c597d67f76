/*
 * Finds bracketed codes in message text and maps them to picture files. A regular expression
 * proposes candidates and emojiPathForCode confirms each against the table, so bracketed words
 * outside the table stay ordinary text. emojiPieces does the cutting for emojiTextToHtml, while
 * containsEmojiCode and emojiPathsIn scan with the same pattern. The table and the index over it
 * are built on first use and kept from then on.
 */
#include "chatview/EmojiTable.h"

#include "core/Paths.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Longer than any code with blanks around it.
constexpr qsizetype kLongestCode = 256;

const QRegularExpression &codePattern()
{
    // One to eight characters, none of them a bracket, so in "[[笑]" the match starts at the second
    // bracket. A longer code added to the table would be known to emojiPathForCode but not be
    // found in running text.
    static const QRegularExpression pattern(QStringLiteral("\\[[^\\[\\]]{1,8}\\]"));
    return pattern;
}

QList<QPair<QString, QString>> buildTable()
{
    static const char *const kCodes[] = {
        "笑",     "奸笑",     "呆",     "666",    "吓",       "汗",       "疑问",     "哭",
        "嘻嘻",   "棒",       "什么",   "心虚",   "可怜",     "哒咩",     "无语",     "小丑",
        "我吗",   "调皮",     "机智",   "惊",     "戳脸",     "委屈",     "害羞",     "皱眉",
        "对了",   "举个例子", "嫌弃",   "睡觉",   "星星眼",   "打脸",     "比心",     "拜托",
        "爱心眼", "酷",       "晕",     "捂眼",   "捂脸哭",   "笑哭",     "你不知道", "泪奔",
        "感动",   "捂嘴笑",   "大笑",   "难过",   "抠鼻",     "不爽",     "鄙视",     "飞升",
        "怒",     "暗中观察", "新年好", "福到",   "收红包",   "加油",     "放鞭炮",   "干杯",
        "庆祝",   "跪谢",     "恭喜",   "蟹蟹",   "心如止水", "恶魔",     "摸鱼",     "送花",
        "强壮",   "OK",       "撒花",   "扶眼镜", "打call",   "你过来呀", "吃瓜",     "这边请",
        "掀桌",   "帅",       "爱心",   "开香槟", "财运来",   "锦鲤",     "功德",     "抱大腿",
        "贴贴",   "不酸",     "我听听", "哼",     "举手",     "吐血",     "裂开",     "干饭",
        "骂人",   "先走一步", "嘘",     "苦涩",   "我看看",   "钱钱钱",   "我全要",   "祈祷",
        "收到",   "害怕",     "摆烂中", "加载中",
    };
    QList<QPair<QString, QString>> table;
    int number = 0;
    for (const char *code : kCodes) {
        // Picture files are numbered from 1 in table order and padded to three digits: the first
        // code gets emoji_001.png, the hundredth emoji_100.png. Inserting a code in the middle
        // therefore renumbers the pictures of all codes after it.
        ++number;
        table.append({QLatin1Char('[') + QString::fromUtf8(code) + QLatin1Char(']'),
                      QStringLiteral("emoji_%1.png").arg(number, 3, 10, QLatin1Char('0'))});
    }
    return table;
}

// Escaping first, so the <br/> and &nbsp; put in afterwards stay markup.
QString plainToHtml(const QString &plain)
{
    QString html = plain.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    html.replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
    return html;
}

} // namespace

QString emojiDirectory()
{
    return paths::emojiPath(QString());
}

const QList<QPair<QString, QString>> &emojiTable()
{
    static const QList<QPair<QString, QString>> table = buildTable();
    return table;
}

QString emojiPathForCode(const QString &code)
{
    static QHash<QString, QString> index;
    if (index.isEmpty()) {
        for (const auto &entry : emojiTable())
            index.insert(entry.first, entry.second);
    }
    const auto it = index.constFind(code);
    // The index holds bare file names; the folder is put in front at each lookup, so it is never
    // frozen into the index.
    return it == index.constEnd() ? QString() : emojiDirectory() + it.value();
}

bool containsEmojiCode(const QString &text)
{
    // Looking for a bracket first spares ordinary text the regular expression.
    if (text.isEmpty() || !text.contains(QLatin1Char('[')))
        return false;
    auto matches = codePattern().globalMatch(text);
    while (matches.hasNext()) {
        if (!emojiPathForCode(matches.next().captured()).isEmpty())
            return true;
    }
    return false;
}

bool isEmojiCode(const QString &text)
{
    // A code is a few characters: a long text is not trimmed (copied) to find out.
    if (text.size() > kLongestCode)
        return false;
    // Blanks around the code are accepted; anything else beside it makes the lookup fail.
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && !emojiPathForCode(trimmed).isEmpty();
}

QString emojiImageTag(const QString &picturePath, int size)
{
    QString path = picturePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Centred on the line: on the baseline the picture stands above the glyphs, which reach
    // below it.
    return QStringLiteral("<img src=\"file:///%1\" width=\"%2\" height=\"%2\" "
                          "style=\"vertical-align: middle\"/>")
        .arg(path, QString::number(size));
}

InlineEmojiLine inlineEmojiLine(qreal ascent, qreal descent, qreal xHeight, qreal size)
{
    // As the document places a picture aligned to the middle of the line.
    const qreal halfX = xHeight / 2;
    InlineEmojiLine line;
    // With size 20, x-height 8, ascent 16 and descent 4, the picture asks for 12 up and 8 down, so
    // the line becomes 16 over 8. The top at -14 then leaves 2 free above the picture and 2 below
    // it.
    line.ascent = std::max(ascent, (size + halfX) / 2);
    line.descent = std::max(descent, (size - halfX) / 2);
    line.pictureTop = (line.descent - line.ascent - size) / 2;
    return line;
}

QString emojiTextToHtml(const QString &text, int size)
{
    QString html;
    for (const EmojiPiece &piece : emojiPieces(text)) {
        // Only plain runs are escaped; the picture tag has to reach the label as markup.
        html += piece.picturePath.isEmpty() ? plainToHtml(piece.text)
                                            : emojiImageTag(piece.picturePath, size);
    }
    return html;
}

QList<EmojiPiece> emojiPieces(const QString &text)
{
    QList<EmojiPiece> pieces;
    qsizetype position = 0;
    auto matches = codePattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString path = emojiPathForCode(match.captured());
        // position stays where it is, so an unknown code joins the run around it: "a[x]b[笑]" gives
        // "a[x]b" and then "[笑]".
        if (path.isEmpty())
            continue;
        // Skipped when two codes touch, so no empty run comes between them.
        if (match.capturedStart() > position)
            pieces.append({text.mid(position, match.capturedStart() - position), QString()});
        pieces.append({match.captured(), path});
        position = match.capturedEnd();
    }
    // The tail after the last code, or the whole text when it holds none; empty text yields no
    // pieces.
    if (position < text.size())
        pieces.append({text.mid(position), QString()});
    return pieces;
}

QStringList emojiPathsIn(const QString &text)
{
    QStringList paths;
    auto matches = codePattern().globalMatch(text);
    while (matches.hasNext()) {
        const QString path = emojiPathForCode(matches.next().captured());
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}
