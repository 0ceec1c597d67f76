/*
 * Passes the keyword to Messages and returns its matches unchanged.
 */
#include "core/NimService.h"

#include "im/Messages.h"

QList<MessageInfo> NimService::searchMessages(const QString &keyword)
{
    return m_messages->searchMessages(keyword);
}
