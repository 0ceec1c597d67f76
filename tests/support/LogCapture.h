#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Keeps the lines logged while it lives and passes each on to the handler it replaced. Lines come
// from every thread (the IM layer's callbacks log from its own), so the list is only touched under
// a lock and read as a copy. One capture at a time.
class LogCapture
{
public:
    explicit LogCapture(bool passOn = true);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // The lines logged from a thread other than the application object's.
    QStringList offGuiThread() const;
    bool contains(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return lines().count(line); }
    void clear();
};

} // namespace testsupport
