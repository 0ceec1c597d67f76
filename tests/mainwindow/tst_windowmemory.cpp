#include "account/MePage.h"
#include "core/NimService.h"
#include "core/Startup.h"
#include "discover/CalendarStore.h"
#include "discover/DiscoverWidget.h"
#include "discover/WeatherService.h"
#include "lanroom/IntranetService.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/FriendDetailPage.h"
#include "support/MainWindowFixture.h"
#include "support/Resident.h"
#include "support/TestMain.h"

#include <QLabel>

#include <functional>

using namespace testsupport;

namespace {

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// What the signed-in window holds before the user opens anything: the window shown over the
// chats list. The figures are for reading, not asserted.
class BenchWindowMemory : public QObject
{
    Q_OBJECT

private slots:
    void signedInWindowShown()
    {
        startup::mapWindowsFonts();
        MainWindowFixture fx;
        QVERIFY(fx.signIn());
        settle();
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        MainWindow *w = fx.createWindow();
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        settle();
        const qint64 after = residentBytes();
        qInfo().noquote() << QStringLiteral("[bench] signed-in window: %1 MiB resident in all, "
                                            "%2 MiB of it for the window")
                                 .arg(mebibytes(after), mebibytes(after - before));
        pageAlone("discover", [] {
            return new DiscoverWidget(CalendarStore::instance(), WeatherService::instance(),
                                      IntranetService::instance());
        });
        pageAlone("me", [] {
            return new MePage([](QLabel *, const QString &, const QString &, int) {});
        });
        pageAlone("friend detail", [] { return new FriendDetailPage(NimService::instance()); });
        pageAlone("chat", [] { return new ChatPage(NimService::instance()); });
        pageAlone("contacts", [] { return new ContactsPane(NimService::instance()); });
    }

private:
    void pageAlone(const char *name, const std::function<QWidget *()> &make)
    {
        settle();
        const qint64 before = residentBytes();
        QWidget *page = make();
        settle();
        const qint64 after = residentBytes();
        qInfo().noquote() << QStringLiteral("[bench] %1 page built alone: %2 MiB")
                                 .arg(QLatin1String(name), mebibytes(after - before));
        delete page;
    }
};

NUVARIN_TEST_MAIN(BenchWindowMemory)
#include "tst_windowmemory.moc"
