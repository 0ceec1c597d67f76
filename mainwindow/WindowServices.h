#pragma once

#include "mainwindow/ChatServices.h"

class AccountApi;
class AiStream;
class BackendClient;
class CallSignaling;
class WalletApi;

// The feature services the window and its glue read and call: the chat pages' (handed on to them
// as ChatServices) and the ones only the window's other pages and dialogs need. The composition
// root fills it.
struct WindowServices : ChatServices
{
    BackendClient *backend = nullptr;
    AccountApi *account = nullptr;
    CallSignaling *signaling = nullptr;
    WalletApi *wallet = nullptr;
    AiStream *aiStream = nullptr;
};
