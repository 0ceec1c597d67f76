#pragma once

#include <QString>

#include <functional>

class QApplication;
class QCoreApplication;
class LoginDialog;
struct LoginServices;
class NimService;

// Start-up and shutdown of the program; main() is a thin wrapper over run().
namespace startup {

// What tests replace: running the login dialog modally and running the event loop.
struct Seams
{
    std::function<int(LoginDialog &)> runLoginDialog;
    std::function<int()> runEventLoop;
};

int run(int argc, char **argv);

// The login dialog's services, taken from the service object.
LoginServices loginServices(NimService *service);

// The steps after the application object exists; returns the exit code.
int runWithApplication(QApplication &app, const Seams &seams = Seams());

// Qt's own Chinese texts (standard buttons, dialogs); false when the translation is not installed.
bool installQtTranslations(QCoreApplication &app);

// This process's debug log in the settings folder: "app_debug_<pid>.log".
QString debugLogPath(const QString &homeDir);
// Opens it (truncated) and installs the log handler; false when it cannot be opened.
bool openDebugLog(const QString &homeDir);

// SIGTERM and SIGINT end the program through the normal quit path: modal dialogs are rejected,
// the event loop quits, and the log is flushed as the application object goes away.
void endOnTerminationSignals(QApplication &app);

// Every start leaves a debug log; the newest `keep` of them stay (this process's own always).
constexpr int kKeptDebugLogs = 10;
void pruneDebugLogs(const QString &homeDir, int keep = kKeptDebugLogs);

// Maps the Windows font family the interface asks for to the installed CJK family.
void mapWindowsFonts();

} // namespace startup
