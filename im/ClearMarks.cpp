/*
 * Remembers how far each conversation's history was cleared, in a map of one account's marks with
 * QSettings behind it. Lookups and new marks first go through load(), which fills the map when the
 * account changes or after unload(); a new mark is passed to the settings at once.
 */
#include "im/ClearMarks.h"

#include <QSettings>
#include <QUrl>

#include <limits>

namespace {

// Ids come from the IM layer: percent-encoded, none of them reads as a settings group or key
// of another.
QString settingsKey(const QString &account, const QString &conversationId)
{
    return QStringLiteral("clearedUpTo/") + QString::fromLatin1(QUrl::toPercentEncoding(account)) +
           QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(conversationId));
}

} // namespace

QDateTime ClearMarks::upTo(const QString &account, const QString &conversationId)
{
    load(account);
    const auto mark = m_marks.constFind(conversationId);
    return mark == m_marks.constEnd() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(*mark);
}

void ClearMarks::mark(const QString &account, const QString &conversationId, const QDateTime &upTo)
{
    if (account.isEmpty() || conversationId.isEmpty() || !upTo.isValid())
        return;
    load(account);
    const qint64 ms = upTo.toMSecsSinceEpoch();
    // With a mark of 2000, a clear up to 1500 or 2000 changes nothing. Where there is no mark the
    // smallest number is compared, so a first clear passes.
    if (m_marks.value(conversationId, std::numeric_limits<qint64>::min()) >= ms)
        return;
    m_marks.insert(conversationId, ms);
    QSettings settings;
    settings.setValue(settingsKey(account, conversationId), ms);
}

void ClearMarks::unload()
{
    m_loaded = false;
    m_marks.clear();
}

void ClearMarks::load(const QString &account)
{
    if (m_loaded && account == m_account)
        return;
    m_account = account;
    m_loaded = true;
    // The map holds one account at a time, and the last one's marks must not show through.
    m_marks.clear();
    QSettings settings;
    settings.beginGroup(QStringLiteral("clearedUpTo/") +
                        QString::fromLatin1(QUrl::toPercentEncoding(account)));
    for (const QString &key : settings.childKeys()) {
        bool ok = false;
        const qint64 ms = settings.value(key).toLongLong(&ok);
        if (ok)
            m_marks.insert(QUrl::fromPercentEncoding(key.toLatin1()), ms);
    }
}
