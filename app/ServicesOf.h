#pragma once

class NimService;
struct ChatServices;
struct WindowServices;

// The services `service` holds, as the chat pages and the window take them
// (mainwindow/ChatServices.h, mainwindow/WindowServices.h). Start-up builds the window with these,
// and so do the tests.
ChatServices chatServicesOf(NimService *service);
WindowServices windowServicesOf(NimService *service);
