/*
 * Keeps conversations as a JSON array that is loaded, changed in memory and saved as a whole.
 * store only edits the caller's array; nothing reaches the disk until save is called with it. The
 * array's order is the sessions' age, which both the trimming and the returned positions rely on.
 */
#include "ai/AiSessions.h"

#include "core/AtomicFile.h"

#include <QDebug>
#include <QJsonDocument>

namespace aisessions {

QJsonArray load(const QString &path, QString *keptAs)
{
    const atomicfile::JsonRead read = atomicfile::readJson(path, QJsonValue::Array);
    if (read.damaged)
        qDebug().noquote() << "[AiSessions] 会话文件无法读取，已另存:" << read.keptAs;
    if (keptAs)
        *keptAs = read.keptAs;
    return read.document.array();
}

bool save(const QString &path, const QJsonArray &sessions)
{
    return atomicfile::write(path, QJsonDocument(sessions).toJson(QJsonDocument::Compact));
}

QJsonObject record(const QString &role, const QString &text, const QDateTime &at)
{
    const qint64 ms = at.toMSecsSinceEpoch();
    return {{QStringLiteral("id"), QString::number(ms)},
            {QStringLiteral("role"), role},
            {QStringLiteral("text"), text},
            {QStringLiteral("timestamp"), ms}};
}

int store(QJsonArray &sessions, int index, const QJsonArray &records, const QDateTime &now)
{
    // The session is built anew from `records`, which must therefore hold the whole conversation,
    // not just the latest additions.
    QJsonObject session{{QStringLiteral("records"), records}};
    if (index >= 0 && index < sessions.size()) {
        const QJsonObject stored = sessions.at(index).toObject();
        session.insert(QStringLiteral("id"), stored.value(QLatin1String("id")));
        session.insert(QStringLiteral("startTime"), stored.value(QLatin1String("startTime")));
        sessions.replace(index, session);
        return index;
    }
    session.insert(QStringLiteral("id"), QString::number(now.toMSecsSinceEpoch()));
    session.insert(QStringLiteral("startTime"),
                   now.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    sessions.append(session);
    // With 50 sessions stored, a new one makes 51; the first is dropped and 49 is returned. Every
    // other session moves down one position, so indexes held from before no longer fit.
    while (sessions.size() > kMaxSessions)
        sessions.removeFirst();
    return int(sessions.size()) - 1;
}

QString label(const QJsonObject &session)
{
    for (const QJsonValue &entry : session.value(QLatin1String("records")).toArray()) {
        const QJsonObject record = entry.toObject();
        if (record.value(QLatin1String("role")).toString() != QLatin1String("user"))
            continue;
        const QString text = record.value(QLatin1String("text")).toString();
        // A text of 25 characters becomes its first 20 plus "…"; one of exactly 20 stays whole.
        return text.size() > kLabelChars ? text.left(kLabelChars) + QStringLiteral("…") : text;
    }
    return QStringLiteral("(空会话)");
}

} // namespace aisessions
