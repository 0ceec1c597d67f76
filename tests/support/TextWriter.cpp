/*
 * Sends numbered texts by two routes, the timer started in the constructor and the loop in
 * sendUntil(). Both take the next number from m_sent in sendOne(), so one writer never repeats an
 * id.
 */
#include "support/TextWriter.h"

#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/HangLimit.h"
#include "support/ImStandIn.h"

#include <QTest>

namespace testsupport {

TextWriter::TextWriter(int client, std::string to, std::string prefix)
    : m_client(client)
    , m_to(std::move(to))
    , m_prefix(std::move(prefix))
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] { sendOne(); });
    m_timer.start(1);
}

void TextWriter::sendOne()
{
    const std::string id = m_prefix + std::to_string(m_sent++);
    const nim::ActingClient acting(m_client);
    nim::Talk::SendMsg(outgoing(m_to, id, "text " + id));
}

bool TextWriter::sendUntil(int most, const std::function<bool()> &done)
{
    // Counted from what was already sent: with 5 sent and most 3, sending here stops at 8, and
    // texts the timer sends meanwhile use up the same allowance.
    const int last = m_sent + most;
    return QTest::qWaitFor(
        [&] {
            if (done())
                return true;
            if (m_sent < last)
                sendOne();
            return false;
        },
        kTryLimitMs);
}

QString TextWriter::idOf(int index) const
{
    return QString::fromStdString(m_prefix) + QString::number(index);
}

} // namespace testsupport
