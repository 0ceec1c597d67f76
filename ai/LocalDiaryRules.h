#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The local diary: one JSON array of entries per account, kept only on this computer. An entry
// is {"id", "title", "content", "mood", "weather", "createDate", "updateDate"}, all strings; the
// dates are local time as kDateFormat. What the list shows of an entry is decided here.
namespace localdiary {

inline constexpr int kPreviewChars = 60;
inline constexpr int kDateLineChars = 16;
inline constexpr char kDateFormat[] = "yyyy-MM-ddTHH:mm:ss";
inline constexpr char kDefaultMood[] = "neutral";
inline constexpr char kDefaultWeather[] = "sunny";

// The keys in the order the editor offers them, and their emoji; an unknown key has none.
const QStringList &moodKeys();
const QStringList &weatherKeys();
QString moodEmoji(const QString &key);
QString weatherEmoji(const QString &key);

struct Loaded
{
    QJsonArray diaries;
    // False when a file that cannot be read stayed where it is (it could not be moved aside):
    // writing now would overwrite it.
    bool writable = true;
    // Where a file that could not be read was moved; empty when none was.
    QString keptAs;
};

// The file's entries; none when it is missing. A file that cannot be read, is not JSON or is not
// an array is kept aside (atomicfile::readJson) and counts as none.
Loaded load(const QString &path);
// Writes the entries compact and whole; false when nothing was written.
bool save(const QString &path, const QJsonArray &diaries);

// One card of the list. An element that is not an object gives an empty card with no id.
struct Card
{
    QJsonObject diary;
    QString id;
    QString emoji;   // mood and weather emoji, a blank between them
    QString title;   // "(无标题)" for none
    QString preview; // empty: no preview line
    QString date;
};

// The cards of the entries whose title or content holds the keyword, any case; newest
// "createDate" first.
QVector<Card> cards(const QJsonArray &diaries, const QString &keyword);
// The list's only row when no card matches.
QString emptyText(const QString &keyword);
QString headerEmoji(const QJsonObject &diary);
QString titleText(const QString &title);
// Line feeds as blanks; past kPreviewChars characters cut there with "…".
QString previewText(const QString &content);
// "createDate" as yyyy-MM-dd HH:mm.
QString dateLine(const QString &createDate);

struct Fields
{
    QString title;
    QString content;
    QString mood;
    QString weather;
};

// A new entry written at `now`, whose id is that time in milliseconds since the epoch.
QJsonObject newEntry(const Fields &fields, const QDateTime &now);
// Puts the fields and the update time into the first entry with that id, in its place; false,
// and nothing changed, when there is none.
bool applyEdit(QJsonArray &diaries, const QString &id, const Fields &fields, const QDateTime &now);
// Removes every entry with that id; the count removed. Elements without an id stay.
int removeById(QJsonArray &diaries, const QString &id);

} // namespace localdiary
