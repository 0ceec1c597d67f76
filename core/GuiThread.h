#pragma once

#include <functional>

// Runs fn on the application object's thread: at once when already there, else as a queued call
// on the application object. IM SDK callbacks use it to reach the service.
void runOnGuiThread(std::function<void()> fn);
