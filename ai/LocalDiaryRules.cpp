/*
 * Turns the diary file into an array of entries, that array into display cards, and editor fields
 * into entries. The functions keep no state beyond two constant emoji tables: a caller loads,
 * changes the array it was given through newEntry(), applyEdit() or removeById(), and saves it
 * whole. Nothing reaches the disk until save() is called. Before saving, a caller must look at
 * Loaded::writable, because an empty array can also mean that a bad file is still in place.
 */
#include "ai/LocalDiaryRules.h"

#include "core/AtomicFile.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>

namespace localdiary {

namespace {

const QString kId = QStringLiteral("id");
const QString kTitle = QStringLiteral("title");
const QString kContent = QStringLiteral("content");
const QString kMood = QStringLiteral("mood");
const QString kWeather = QStringLiteral("weather");
const QString kCreateDate = QStringLiteral("createDate");
const QString kUpdateDate = QStringLiteral("updateDate");

// The list carries the order, which a QHash does not keep. A new key has to go into both members,
// or it is offered without an emoji.
struct Table
{
    QStringList keys;
    QHash<QString, QString> emoji;
};

// Built at the first call and kept until the program ends, so the references handed out stay
// valid.
const Table &moods()
{
    static const Table table{{QStringLiteral("happy"), QStringLiteral("sad"),
                              QStringLiteral("angry"), QStringLiteral("surprised"),
                              QStringLiteral("neutral")},
                             {{QStringLiteral("happy"), QStringLiteral("\U0001F60A")},
                              {QStringLiteral("sad"), QStringLiteral("\U0001F622")},
                              {QStringLiteral("angry"), QStringLiteral("\U0001F620")},
                              {QStringLiteral("surprised"), QStringLiteral("\U0001F632")},
                              {QStringLiteral("neutral"), QStringLiteral("\U0001F610")}}};
    return table;
}

const Table &weathers()
{
    static const Table table{{QStringLiteral("sunny"), QStringLiteral("cloudy"),
                              QStringLiteral("rainy"), QStringLiteral("snowy"),
                              QStringLiteral("windy")},
                             {{QStringLiteral("sunny"), QStringLiteral("\u2600\uFE0F")},
                              {QStringLiteral("cloudy"), QStringLiteral("\u2601\uFE0F")},
                              {QStringLiteral("rainy"), QStringLiteral("\U0001F327\uFE0F")},
                              {QStringLiteral("snowy"), QStringLiteral("\u2744\uFE0F")},
                              {QStringLiteral("windy"), QStringLiteral("\U0001F4A8")}}};
    return table;
}

// Leaves id, createDate and any members it does not know as they are, so an edit keeps the entry's
// identity and its place in the list.
void setFields(QJsonObject &entry, const Fields &fields, const QString &now)
{
    entry.insert(kTitle, fields.title);
    entry.insert(kContent, fields.content);
    entry.insert(kMood, fields.mood);
    entry.insert(kWeather, fields.weather);
    entry.insert(kUpdateDate, now);
}

} // namespace

const QStringList &moodKeys()
{
    return moods().keys;
}

const QStringList &weatherKeys()
{
    return weathers().keys;
}

QString moodEmoji(const QString &key)
{
    return moods().emoji.value(key);
}

QString weatherEmoji(const QString &key)
{
    return weathers().emoji.value(key);
}

Loaded load(const QString &path)
{
    const atomicfile::JsonRead read = atomicfile::readJson(path, QJsonValue::Array);
    // A missing file also comes this way, as an empty array that may be written.
    if (!read.damaged)
        return {read.document.array(), true, QString()};
    qDebug().noquote() << "[LocalDiary] 日记文件无法读取，已另存:" << read.keptAs;
    // Writing is allowed only if the bad file really was moved, which a non-empty keptAs shows.
    return {QJsonArray(), !read.keptAs.isEmpty(), read.keptAs};
}

bool save(const QString &path, const QJsonArray &diaries)
{
    return atomicfile::write(path, QJsonDocument(diaries).toJson(QJsonDocument::Compact));
}

// Sorts indexes instead of entries, so the JSON objects are not moved about and each date is read
// once. Index i means the same element in entries and dates, which is why elements that are not
// objects are kept as empty ones instead of skipped.
QVector<Card> cards(const QJsonArray &diaries, const QString &keyword)
{
    QVector<QJsonObject> entries;
    entries.reserve(diaries.size());
    for (const QJsonValue &value : diaries)
        entries.append(value.toObject());
    QVector<QString> dates;
    QVector<int> order;
    dates.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        dates.append(entries.at(i).value(kCreateDate).toString());
        order.append(i);
    }
    // Comparing as text gives time order because the format is fixed in width and runs from year
    // to second: "09:30" sorts below "10:05". An entry without a date has the smallest text and
    // comes last.
    std::sort(order.begin(), order.end(), [&dates](int a, int b) { return dates[a] > dates[b]; });

    const QString needle = keyword.toLower();
    QVector<Card> shown;
    for (int i : std::as_const(order)) {
        const QJsonObject &entry = entries.at(i);
        const QString title = entry.value(kTitle).toString();
        const QString content = entry.value(kContent).toString();
        // Tests the stored title, not the shown one, so searching for the "(无标题)" placeholder does
        // not find untitled entries.
        if (!needle.isEmpty() && !title.toLower().contains(needle) &&
            !content.toLower().contains(needle))
            continue;
        shown.append({entry, entry.value(kId).toString(), headerEmoji(entry), titleText(title),
                      previewText(content), dateLine(dates.at(i))});
    }
    return shown;
}

QString emptyText(const QString &keyword)
{
    return keyword.isEmpty() ? QStringLiteral("还没有日记，点击右上角写一篇吧")
                             : QStringLiteral("没有匹配的日记");
}

// Trimming removes the separating blank when one emoji is missing, and leaves an empty text when
// both are.
QString headerEmoji(const QJsonObject &diary)
{
    return (moodEmoji(diary.value(kMood).toString()) + QLatin1Char(' ') +
            weatherEmoji(diary.value(kWeather).toString()))
        .trimmed();
}

QString titleText(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("(无标题)") : title;
}

QString previewText(const QString &content)
{
    QString text = content;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Counted in characters, so an emoji is never cut in half.
    int units = 0;
    // The units variable is the position in UTF-16 units, chars the number of characters passed.
    // With 60 letters the loop ends at units 60 and the text is returned whole; with 61 it meets
    // chars 60 while a unit is left and cuts there. Sixty emoji of two units each take 120 units
    // and still fit.
    for (int chars = 0; units < text.size(); ++chars) {
        if (chars == kPreviewChars)
            return text.left(units) + QStringLiteral("…");
        // A high surrogate as the very last unit counts as one, so units never runs past the end
        // of the text.
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return text;
}

// The 16 characters are 10 for the date, 1 for the "T" and 5 for hours and minutes, so the seconds
// fall away. A shorter text is kept whole.
QString dateLine(const QString &createDate)
{
    return createDate.left(kDateLineChars).replace(QLatin1Char('T'), QLatin1Char(' '));
}

QJsonObject newEntry(const Fields &fields, const QDateTime &now)
{
    const QString stamp = now.toLocalTime().toString(QLatin1String(kDateFormat));
    // Both dates of a new entry get the same stamp; a later edit moves updateDate alone.
    QJsonObject entry{{kId, QString::number(now.toMSecsSinceEpoch())}, {kCreateDate, stamp}};
    setFields(entry, fields, stamp);
    return entry;
}

bool applyEdit(QJsonArray &diaries, const QString &id, const Fields &fields, const QDateTime &now)
{
    for (qsizetype i = 0; i < diaries.size(); ++i) {
        QJsonObject entry = diaries.at(i).toObject();
        // The isObject() test keeps an element of another kind, which reads as an empty id, from
        // matching an empty id.
        if (!diaries.at(i).isObject() || entry.value(kId).toString() != id)
            continue;
        setFields(entry, fields, now.toLocalTime().toString(QLatin1String(kDateFormat)));
        // The entry is a copy, so the change reaches the array only through this replace.
        diaries.replace(i, entry);
        return true;
    }
    return false;
}

int removeById(QJsonArray &diaries, const QString &id)
{
    int removed = 0;
    // Goes from the end, since removing an element shifts the later ones down and a forward walk
    // would skip the one after it.
    for (qsizetype i = diaries.size() - 1; i >= 0; --i) {
        const QJsonValue value = diaries.at(i);
        if (value.isObject() && value.toObject().value(kId).toString() == id) {
            diaries.removeAt(i);
            ++removed;
        }
    }
    return removed;
}

} // namespace localdiary
