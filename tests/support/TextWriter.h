#pragma once

#include <QTimer>

#include <functional>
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
    // Sends a text each turn of the event loop until `done`, `most` texts at the most, then
    // waits for `done` alone; false when it did not come within the hang limit. The timer may be
    // stopped for it: then the test alone decides how many texts there are.
    bool sendUntil(int most, const std::function<bool()> &done);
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
