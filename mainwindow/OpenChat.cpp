#include "mainwindow/OpenChat.h"

OpenChat::OpenChat(const ChatTarget &target)
    : m_target(target)
{
    paging.open(target.id);
}

void OpenChat::noteSkipped(qint64 time)
{
    if (oldestSkippedTime <= 0 || time < oldestSkippedTime)
        oldestSkippedTime = time;
}
