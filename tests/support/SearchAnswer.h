#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>

class Messages;

namespace testsupport {

// Starts a keyword search and waits for its answer. When none comes, or another search's, the
// list holds one record whose id is "<no answer>", so a comparison of ids shows it.
QList<MessageInfo> searchAnswer(Messages *messages, const QString &keyword);

// The clock a search's wait for the IM log ends by, held by the test while this lives: the wait
// never ends of itself, so the log's answer, not the machine's speed, decides what a search finds.
// Puts back the real clock when it goes.
class HeldSearchClock
{
public:
    HeldSearchClock();
    ~HeldSearchClock();
    HeldSearchClock(const HeldSearchClock &) = delete;
    HeldSearchClock &operator=(const HeldSearchClock &) = delete;

    // The clock moves on by `ms`, and the wait of the search under way (if one waits) looks at it
    // now, as its timer would when it fires: it ends once the clock is at its end, else waits on
    // for what is left. False when its timer did not fire within the hang limit.
    bool advance(Messages *messages, qint64 ms);
    // The wait of the search under way ends: the local hits answer without the log's.
    bool endLogWait(Messages *messages);

private:
    std::shared_ptr<qint64> m_nowMs;
};

} // namespace testsupport
