/*
 * Copies the target and takes ownership of the chat's log.
 */
#include "mainwindow/OpenChat.h"

OpenChat::OpenChat(const ChatTarget &target, std::unique_ptr<ChatLog> log)
    : m_target(target)
    , m_log(std::move(log))
{}
