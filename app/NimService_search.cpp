/*
 * Passes a keyword search to m_messages and returns the matches by value.
 */
#include "app/NimService.h"

#include "im/Messages.h"

QList<MessageInfo> MessageFront::searchMessages(const QString &keyword)
{
    return m_messages->searchMessages(keyword);
}
