/*
 * Serves an unending HTTP response over a loopback socket. The constructor opens the listener and
 * starts a thread on serve(), which handles one connection at a time; the destructor stops and
 * joins that thread. The stop flag and the connection count are atomic because both threads use
 * them.
 */
#include "support/EndlessServer.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

EndlessServer::EndlessServer()
    : EndlessServer("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    "Connection: close\r\n\r\n\x89PNG",
                    QByteArray(64 * 1024, ' '))
{}

EndlessServer::EndlessServer(const QByteArray &head, const QByteArray &chunk)
    : m_head(head)
    , m_chunk(chunk)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroing leaves the port at 0, so the kernel picks a free one; getsockname reads it back for
    // url().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (m_listener >= 0)
            ::close(m_listener);
        // With -1, isListening() is false and the destructor knows there is no thread to join.
        m_listener = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

EndlessServer::~EndlessServer()
{
    m_stop = true;
    // Shutting down the listener wakes a blocked accept; the descriptor is closed only after the
    // join, while nobody uses it.
    if (m_listener >= 0) {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
}

QString EndlessServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void EndlessServer::serve()
{
    while (!m_stop) {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        ++m_accepted;
        char request[4096];
        ::recv(connection, request, sizeof(request), 0);
        // MSG_NOSIGNAL turns a client's hang-up into a failed send instead of a SIGPIPE that would
        // end the test program.
        bool ok = ::send(connection, m_head.constData(), m_head.size(), MSG_NOSIGNAL) > 0;
        while (ok && !m_stop)
            ok = ::send(connection, m_chunk.constData(), m_chunk.size(), MSG_NOSIGNAL) > 0;
        ::close(connection);
    }
}

} // namespace testsupport
