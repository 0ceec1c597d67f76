#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class QNetworkReply;

namespace testsupport {

// The deadlines of ReplyGuard's capTime, held by the test: none passes until the test says so,
// so how a reply ends is the code's decision, not the machine's speed. Puts back real timers when
// it goes.
class FakeDeadlines
{
public:
    FakeDeadlines();
    ~FakeDeadlines();
    FakeDeadlines(const FakeDeadlines &) = delete;
    FakeDeadlines &operator=(const FakeDeadlines &) = delete;

    // Deadlines started so far, one per capped reply.
    int count() const { return int(m_started.size()); }
    int deadlineMs(int index) const { return m_started.at(index).deadlineMs; }
    // The first deadline of a reply whose path ends with `path`; -1 when none.
    int indexOf(const QString &path) const;
    // The reply, or null once it is gone.
    QNetworkReply *reply(int index) const { return m_started.at(index).reply; }
    // The body bytes the reply had received when it last said so.
    qint64 receivedBytes(int index) const { return m_started.at(index).received; }
    // The most bytes the reply held unread at once, as it finished; 0 before.
    qint64 peakBufferedBytes(int index) const { return m_started.at(index).peakBuffered; }
    // The deadline passes: the reply is aborted as its timer would abort it.
    void pass(int index);

private:
    struct Started
    {
        QPointer<QNetworkReply> reply;
        QString path;
        int deadlineMs = 0;
        qint64 received = 0;
        qint64 peakBuffered = 0;
        std::function<void()> expire;
    };

    // Ends the connections to the replies with this object.
    QObject m_context;
    std::vector<Started> m_started;
};

} // namespace testsupport
