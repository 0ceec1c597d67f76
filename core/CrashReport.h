#pragma once

#include <QString>

// The crash filter as the program sees it: reports go into the crash folder under the settings
// folder, with the debug log's ring as their tail.
namespace crashreport {

QString crashFolder();

// Installs the process's crash filter; call once, before the application object exists.
bool installCrashFilter();

} // namespace crashreport
