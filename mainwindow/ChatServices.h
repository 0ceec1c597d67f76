#pragma once

class Contacts;
class Conversations;
class ImLink;
class MemoApi;
class MessageRepository;
class Messages;
class Session;
class Summaries;
class Teams;

// The feature services the chat pages, panes and dialogs read and call. Each page uses the ones
// it needs; the window's glue hands them out.
struct ChatServices
{
    Session *session = nullptr;
    ImLink *imLink = nullptr;
    Messages *messages = nullptr;
    MessageRepository *repository = nullptr;
    Conversations *conversations = nullptr;
    Contacts *contacts = nullptr;
    Teams *teams = nullptr;
    MemoApi *memos = nullptr;
    Summaries *summaries = nullptr;
};
