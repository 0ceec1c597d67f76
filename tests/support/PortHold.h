#pragma once

#include <QtGlobal>

namespace testsupport {

// Keeps the loopback TCP port of a server that went away from being taken by a test running
// beside this one: the port stays bound but is not listened on, so a connection to it is refused
// as with nothing there. release() frees it right before the server listens there again.
class PortHold
{
public:
    // Port 0 holds a free port the system picks.
    explicit PortHold(quint16 port);
    ~PortHold();
    PortHold(const PortHold &) = delete;
    PortHold &operator=(const PortHold &) = delete;

    bool held() const { return m_fd >= 0; }
    quint16 port() const { return m_port; }
    void release();

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A port on 127.0.0.1 that refuses connections for the rest of the program: held, so a test
// running beside this one cannot listen there and answer in its place. 0 when none could be held.
quint16 refusedPort();

} // namespace testsupport
