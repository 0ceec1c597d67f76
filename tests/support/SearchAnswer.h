#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

class Messages;

namespace testsupport {

// Starts a keyword search and waits for its answer. When none comes, or another search's, the
// list holds one record whose id is "<no answer>", so a comparison of ids shows it.
QList<MessageInfo> searchAnswer(Messages *messages, const QString &keyword);

} // namespace testsupport
