// The toolkit's floor: a widgets program that shows one label, built like the program. Its start
// to first window is what the program's start is measured against (tools/startup-floor.sh).
#include "core/MapStamp.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    mapstamp::installIfAsked(app);
    QLabel label(QStringLiteral("登录"));
    label.resize(360, 520);
    label.show();
    return app.exec();
}
