#pragma once

#include <QString>

#include <functional>

class QApplication;
class QCoreApplication;
class LoginDialog;

// Start-up and shutdown of the program; main() is a thin wrapper over run().
namespace startup {

// What tests replace: running the login dialog modally and running the event loop.
struct Seams
{
    std::function<int(LoginDialog &)> runLoginDialog;
    std::function<int()> runEventLoop;
};

int run(int argc, char **argv);

// The steps after the application object exists; returns the exit code.
int runWithApplication(QApplication &app, const Seams &seams = Seams());

// Qt's own Chinese texts (standard buttons, dialogs); false when the translation is not installed.
bool installQtTranslations(QCoreApplication &app);

// Maps the Windows font family the interface asks for to the installed CJK family.
void mapWindowsFonts();

} // namespace startup
