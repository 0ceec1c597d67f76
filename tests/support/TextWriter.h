#pragma once

#include <QTimer>

#include <string>

namespace testsupport {

// One engine client of the stand-in's IM service writes texts to `to` without pause, a text each
// turn of a short timer: "<prefix>0", "<prefix>1", ... in that order, each its own id and body.
class TextWriter
{
public:
    TextWriter(int client, std::string to, std::string prefix = "b");
    void stop() { m_timer.stop(); }
    int sent() const { return m_sent; }
    void sendOne();
    // The id of the text sent `index`-th, from 0.
    QString idOf(int index) const;

private:
    int m_client;
    std::string m_to;
    std::string m_prefix;
    QTimer m_timer;
    int m_sent = 0;
};

} // namespace testsupport
