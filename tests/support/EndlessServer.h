#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace testsupport {

// An HTTP server on 127.0.0.1 with a thread of its own: every request gets an answer without a
// length whose body never ends, written as fast as the loopback takes it, so the client's event
// loop cannot hold the sender back. The body is `chunk` again and again after `head` (the status
// line and headers, and the body's start); by default a picture's start and blanks.
class EndlessServer
{
public:
    EndlessServer();
    EndlessServer(const QByteArray &head, const QByteArray &chunk);
    ~EndlessServer();
    EndlessServer(const EndlessServer &) = delete;
    EndlessServer &operator=(const EndlessServer &) = delete;

    bool isListening() const { return m_listener >= 0; }
    QString url(const QString &path) const;
    // Connections taken so far.
    int accepted() const { return m_accepted; }

private:
    void serve();

    QByteArray m_head;
    QByteArray m_chunk;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

} // namespace testsupport
