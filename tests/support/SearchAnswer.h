#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

class Messages;

namespace testsupport {

// A wait for the IM log's search answer (Messages::setLogWaitMs) that outlasts every hang limit,
// so the log's answer, not the machine's speed, decides what a search finds.
inline constexpr int kLogWaitBeyondHangLimits = 24 * 60 * 60 * 1000;

// Starts a keyword search and waits for its answer. When none comes, or another search's, the
// list holds one record whose id is "<no answer>", so a comparison of ids shows it.
QList<MessageInfo> searchAnswer(Messages *messages, const QString &keyword);

} // namespace testsupport
