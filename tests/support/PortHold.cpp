#include "support/PortHold.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

namespace testsupport {

PortHold::PortHold(quint16 port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // The server's closed connections may still wait on its port; they do not stop the hold.
    // A fresh port is held without that sharing, so no server may listen there.
    const int reuse = 1;
    if (port != 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0) {
        release();
        return;
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        release();
        return;
    }
    socklen_t size = sizeof address;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        release();
        return;
    }
    m_port = ntohs(address.sin_port);
}

PortHold::~PortHold()
{
    release();
}

void PortHold::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_port = 0;
}

quint16 refusedPort()
{
    // One each: a test may name several peers that must not share an address.
    static std::deque<PortHold> held;
    return held.emplace_back(0).port();
}

} // namespace testsupport
