/*
 * Runs a message search to its answer, and lets a test move the program's clock by hand so that
 * the search's log wait ends without real time passing. HeldSearchClock replaces the clock while
 * it lives; advance() moves it and then makes the waiting timer look at it.
 */
#include "support/SearchAnswer.h"

#include "core/Deadline.h"
#include "im/MessageSearch.h"
#include "im/Messages.h"
#include "support/HangLimit.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace testsupport {

QList<MessageInfo> searchAnswer(Messages *messages, const QString &keyword)
{
    QSignalSpy answers(messages, &Messages::searchAnswered);
    const quint64 ticket = messages->startSearch(keyword);
    if (answers.wait(kTryLimitMs) && answers.size() == 1) {
        const QList<QVariant> answer = answers.first();
        if (answer.at(0).toULongLong() == ticket && answer.at(1).toString() == keyword)
            return answer.at(2).value<QList<MessageInfo>>();
    }
    // A marker entry, not an empty list, so that a missing answer cannot pass for a search that
    // found nothing.
    MessageInfo none;
    none.msgId = QStringLiteral("<no answer>");
    return {none};
}

HeldSearchClock::HeldSearchClock()
    : m_nowMs(std::make_shared<qint64>(deadline::nowMs()))
{
    // The lambda shares ownership of the time, so later changes through m_nowMs are what the clock
    // returns.
    deadline::setClock([now = m_nowMs] { return *now; });
}

HeldSearchClock::~HeldSearchClock()
{
    deadline::setClock({});
}

bool HeldSearchClock::advance(Messages *messages, qint64 ms)
{
    *m_nowMs += ms;
    const auto *search = messages->findChild<MessageSearch *>();
    QTimer *wait = search ? search->findChild<QTimer *>() : nullptr;
    if (!wait || !wait->isActive())
        return true;
    // Set again, the timer fires in the next turn; it then ends the wait or is set for the rest.
    wait->setInterval(0);
    // An interval above zero means the timer was set again for the remaining time.
    return QTest::qWaitFor([wait] { return !wait->isActive() || wait->interval() > 0; },
                           kTryLimitMs);
}

bool HeldSearchClock::endLogWait(Messages *messages)
{
    return advance(messages, MessageSearch::kLogWaitMs);
}

} // namespace testsupport
