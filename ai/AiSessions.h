#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The Tuppo assistant's conversations on the local disk: one JSON array of sessions
// {"id", "startTime", "records"}, oldest first, at most kMaxSessions. A record is
// {"id", "role" ("user" or "ai"), "text", "timestamp"}.
namespace aisessions {

constexpr int kMaxSessions = 50;
constexpr int kLabelChars = 20;

// The file's sessions; none when it is missing. A file that cannot be read or is not a JSON
// array is kept aside (atomicfile::readJson) and counts as none, so the next write does not
// overwrite it; `keptAs` then names where it went (empty when it could not be moved).
QJsonArray load(const QString &path, QString *keptAs = nullptr);
// Writes the sessions compact and whole; false when nothing was written.
bool save(const QString &path, const QJsonArray &sessions);

QJsonObject record(const QString &role, const QString &text, const QDateTime &at);

// Stores `records` as the session at `index` (keeping its "id" and "startTime"), or, when the
// index lies outside the array, as a new session started `now`, dropping the oldest beyond
// kMaxSessions. Returns the session's index.
int store(QJsonArray &sessions, int index, const QJsonArray &records, const QDateTime &now);

// The history list's text: the session's first question, cut to kLabelChars characters and
// "…"; "(空会话)" without a question.
QString label(const QJsonObject &session);

} // namespace aisessions
