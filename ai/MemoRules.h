#pragma once

#include <QJsonObject>
#include <QString>

// What the memo page shows of a memo record, without widgets.
namespace memorules {

// Characters of the memo text that make the card's title.
constexpr int kTitleChars = 20;
// The memo page asks for one page of this many memos; more are not shown.
constexpr int kPageSize = 50;
// The folder view's first row, which lists every memo; a memo saved from a chat goes there.
inline constexpr char kAllMemosName[] = "全部备忘";
// The toast of a memo saved from a chat, naming the row that lists it.
QString savedToast();

struct MemoCard
{
    int memoId = 0;
    QString title;   // "无标题" for an empty text
    QString preview; // empty: no preview line
    QString date;
};

// The title is the first kTitleChars UTF-16 units of "memoDetail"; a cut that would split a
// surrogate pair ends one unit earlier, and the preview starts with the whole character; one that
// would split a known emoji code ends before the code.
MemoCard cardFor(const QJsonObject &memo);

// "createDate" longer than 16 characters: its first 16 with every "T" as a blank; otherwise as is.
QString dateText(const QString &createDate);

} // namespace memorules
