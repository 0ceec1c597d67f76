#pragma once

#include <QtGlobal>

namespace testsupport {

// Keeps the loopback TCP port of a server that went away from being taken by a test running
// beside this one: the port stays bound but is not listened on, so a connection to it is refused
// as with nothing there. release() frees it right before the server listens there again.
class PortHold
{
public:
    explicit PortHold(quint16 port);
    ~PortHold();
    PortHold(const PortHold &) = delete;
    PortHold &operator=(const PortHold &) = delete;

    bool held() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

} // namespace testsupport
