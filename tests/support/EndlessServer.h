#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace testsupport {

// An HTTP server on 127.0.0.1 with a thread of its own: every request gets an answer without a
// length whose body never ends, written as fast as the loopback takes it, so the client's event
// loop cannot hold the sender back.
class EndlessServer
{
public:
    EndlessServer();
    ~EndlessServer();
    EndlessServer(const EndlessServer &) = delete;
    EndlessServer &operator=(const EndlessServer &) = delete;

    bool isListening() const { return m_listener >= 0; }
    QString url(const QString &path) const;

private:
    void serve();

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace testsupport
