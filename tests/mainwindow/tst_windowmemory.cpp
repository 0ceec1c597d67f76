/*
 * Measures memory by reading the process's resident size before and after a step and printing the
 * difference. One test function walks through the stages in a fixed order, because the reading
 * that ends one stage is the baseline of the next: dialog released, window shown, chats opened.
 * The pages are then built one at a time, each against a reading of its own. Pending events are
 * run before the readings, so that work queued by a step is charged to that step.
 */
#include "account/MePage.h"
#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"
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
#include "support/TranscriptProbe.h"

#include <QLabel>

#include <functional>
#include <memory>

using namespace testsupport;

namespace {

// One decimal, so 1572864 bytes give "1.5". A difference may be negative when a step ends with
// less memory resident than it began with.
QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

// Handling one event can queue others, so a single pass might leave work that would fall into the
// next reading.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// What an accepted login dialog holds, what the signed-in window holds before the user opens
// anything (the window shown over the chats list), then with 20 chats opened one after another,
// and what each page costs when built.
// The figures are for reading, not asserted.
class BenchWindowMemory : public QObject
{
    Q_OBJECT

private slots:
    void signedInWindowShown()
    {
        startup::mapWindowsFonts();
        MainWindowFixture fx;
        // What an accepted login dialog would hold if it were kept beside the window.
        auto dialog = std::make_unique<LoginDialog>(loginServices());
        QCOMPARE(fx.signInThrough(*dialog), int(QDialog::Accepted));
        settle();
        const qint64 withDialog = residentBytes();
        // The dialog's figure is what its destruction gives back, so memory the allocator keeps
        // for itself is not part of it.
        dialog.reset();
        settle();
        const qint64 before = residentBytes();
        qInfo().noquote() << QStringLiteral("[bench] accepted login dialog: %1 MiB")
                                 .arg(mebibytes(withDialog - before));
        // Without a usable reading the differences below would mean nothing.
        QVERIFY(before > 0);
        MainWindow *w = fx.createWindow();
        QVERIFY(w);
        w->show();
        // The window must really be on screen, so that its first painting is part of the figure.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        settle();
        const qint64 after = residentBytes();
        qInfo().noquote() << QStringLiteral("[bench] signed-in window: %1 MiB resident in all, "
                                            "%2 MiB of it for the window")
                                 .arg(mebibytes(after), mebibytes(after - before));
        openChats(fx, kChats);
        // A failed check inside openChats returns from that function alone, so the failure has to
        // be asked for here.
        if (QTest::currentTestFailed())
            return;
        const qint64 withChats = residentBytes();
        qInfo().noquote() << QStringLiteral("[bench] signed in with %1 chats opened: %2 MiB "
                                            "resident in all, %3 MiB more than signed in")
                                 .arg(kChats)
                                 .arg(mebibytes(withChats), mebibytes(withChats - after));
        // Built after the window and the chats, so anything already loaded and shared with them is
        // not counted in a page's figure.
        pageAlone("discover", [] {
            return new DiscoverWidget(CalendarStore::instance(), WeatherService::instance(),
                                      IntranetService::instance());
        });
        pageAlone("me", [] {
            return new MePage([](QLabel *, const QString &, const QString &, int) {});
        });
        pageAlone("friend detail",
                  [] { return new FriendDetailPage(chatServicesOf(NimService::instance())); });
        pageAlone("chat", [] { return new ChatPage(chatServicesOf(NimService::instance())); });
        pageAlone("contacts", [] { return new ContactsPane(NimService::instance()->contacts()); });
    }

private:
    // These members are not slots, so Qt Test does not run the helpers below as tests.
    static constexpr int kChats = 20;
    static constexpr int kTextsPerChat = 5;

    // Each chat gets a few texts from its own peer, then is opened as the user opens it; a chat
    // counts once its transcript shows the last text.
    static void openChats(MainWindowFixture &fx, int chats)
    {
        // The texts for all chats arrive before the first is opened, so the second loop measures
        // opening and not arrival.
        for (int chat = 0; chat < chats; ++chat) {
            const QString peer = QStringLiteral("accid_peer%1").arg(chat);
            for (int text = 0; text < kTextsPerChat; ++text) {
                const QString id = QStringLiteral("%1-%2").arg(peer).arg(text);
                const QString body = QStringLiteral("第%1条消息，来自聊天%2").arg(text).arg(chat);
                QVERIFY(fx.injectPeerText(peer, id, body));
            }
        }
        for (int chat = 0; chat < chats; ++chat) {
            const QString peer = QStringLiteral("accid_peer%1").arg(chat);
            fx.window->openConversation(peer);
            QCOMPARE(fx.window->openConversationId(), peer);
            // Texts are numbered from 0, so with five per chat the last one of chat 3 is
            // "accid_peer3-4".
            const QString last = QStringLiteral("%1-%2").arg(peer).arg(kTextsPerChat - 1);
            TRY_VERIFY(transcriptRowIds(fx.window->transcript()).contains(last));
            settle();
        }
    }

    // The page gets no parent and is not shown, so the figure covers building it but not showing
    // it.
    void pageAlone(const char *name, const std::function<QWidget *()> &make)
    {
        settle();
        const qint64 before = residentBytes();
        QWidget *page = make();
        settle();
        const qint64 after = residentBytes();
        qInfo().noquote() << QStringLiteral("[bench] %1 page built alone: %2 MiB")
                                 .arg(QLatin1String(name), mebibytes(after - before));
        // Deleted after the second reading, and before the next page takes its own baseline.
        delete page;
    }
};

NUVARIN_TEST_MAIN(BenchWindowMemory)
#include "tst_windowmemory.moc"
