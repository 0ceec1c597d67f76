#pragma once

class BackendClient;
class Contacts;
class Conversations;
class ImLink;
class MessageRepository;
class Messages;
class QObject;
class Session;
class Teams;
struct ImLinkSeams;

// The IM services, as the wiring built them.
struct ImServices
{
    Contacts *contacts = nullptr;
    Teams *teams = nullptr;
    ImLink *imLink = nullptr;
    MessageRepository *repository = nullptr;
    Messages *messages = nullptr;
    Conversations *conversations = nullptr;
};

namespace imwiring {

// Builds the IM services, children of `parent`, each with seams that call the others directly.
// `link` brings what only the program knows: its instance slot, the link that hears the
// connection notices, the IM-thread notices and the call signalling's registration; the IM
// notices and the sign-in's and clean-up's steps are bound here.
ImServices build(BackendClient *backend, Session *session, const ImLinkSeams &link,
                 QObject *parent);

} // namespace imwiring
