/*
 * Gathers what the service's accessors return into the plain structs that the chat pages and the
 * window take. windowServicesOf builds on chatServicesOf and then adds five services of its own.
 * Both dereference the service unchecked, so it must not be null.
 */
#include "app/ServicesOf.h"

#include "app/NimService.h"
#include "mainwindow/WindowServices.h"

ChatServices chatServicesOf(NimService *service)
{
    ChatServices services;
    services.session = service->session();
    services.imLink = service->imLink();
    services.messages = service->messages();
    services.repository = service->messageRepository();
    services.conversations = service->conversations();
    services.contacts = service->contacts();
    services.teams = service->teams();
    services.memos = service->memos();
    services.summaries = service->summaries();
    return services;
}

WindowServices windowServicesOf(NimService *service)
{
    WindowServices services;
    // Assigning through the base reference fills just the ChatServices part, so a service added in
    // chatServicesOf reaches the window too.
    static_cast<ChatServices &>(services) = chatServicesOf(service);
    services.backend = service->backend();
    services.account = service->account();
    services.signaling = service->signaling();
    services.wallet = service->wallet();
    services.aiStream = service->aiStream();
    return services;
}
