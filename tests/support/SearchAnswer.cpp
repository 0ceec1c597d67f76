#include "support/SearchAnswer.h"

#include "im/Messages.h"
#include "support/HangLimit.h"

#include <QSignalSpy>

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
    MessageInfo none;
    none.msgId = QStringLiteral("<no answer>");
    return {none};
}

} // namespace testsupport
