#pragma once

class BackendClient;
class Contacts;
class Conversations;
class ImLink;
class MessageRepository;
class Messages;
class PendingSends;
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
// notices and the sign-in's and clean-up's steps are bound here, and the rows take the names of
// the cards the contacts fetch.
ImServices build(BackendClient *backend, Session *session, const ImLinkSeams &link,
                 QObject *parent);

// Connects the services `build` made where one follows another's signal: the rows take the names
// of the friend list; what an earlier run left "sending" goes again after the
// IM sign-in, and after the store opened late. Called once the services' own signals are wired, so
// their other listeners hear each signal first. Returns the resender, a child of `parent`.
PendingSends *follow(const ImServices &im, Session *session, QObject *parent);

} // namespace imwiring
