#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

// Per conversation, the time up to which the user cleared its history. The IM layer's log still
// holds the cleared messages, so history read from it leaves out what is not newer. Kept per
// account in the program's settings, so a clear holds after a restart.
class ClearMarks
{
public:
    // The time of the newest message cleared in the conversation; invalid when none was.
    QDateTime upTo(const QString &account, const QString &conversationId);
    // A clear of everything up to `upTo`; a mark only moves forward.
    void mark(const QString &account, const QString &conversationId, const QDateTime &upTo);
    // The marks are read from the settings again at their next use (a new sign-in).
    void unload();

private:
    void load(const QString &account);

    QString m_account;
    bool m_loaded = false;
    QHash<QString, qint64> m_marks;
};
