#include "app/NimService.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "core/Palette.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QListView>
#include <QMessageBox>
#include <QStackedWidget>

using namespace testsupport;

// Start-up end to end, offscreen: the stand-in back end and our IM layer behind the real login
// dialog; once it is accepted the dialog goes and the main window appears with its lists loaded,
// asks for the AI-partner names and, a little later, for a newer version, having asked for the
// friend list once; Qt's dialogs are dark.
class TestMainStartup : public QObject
{
    Q_OBJECT

private slots:
    void signInShowsTheMainWindow()
    {
        MainWindowFixture fx;
        QJsonObject partner{
            {"accid", "ai_helper"}, {"noteName", "小助手"}, {"icon", "http://127.0.0.1:1/ai.png"}};
        fx.login.backend.route("POST", "/friend/list/ai", [partner](const RecordedRequest &) {
            return FakeReply::ok(QJsonObject{{"all", QJsonArray{partner}}});
        });

        bool dialogRan = false;
        bool windowChecked = false;
        startup::Seams seams;
        seams.runLoginDialog = [&](LoginDialog &dialog) {
            dialogRan = true;
            return fx.signInThrough(dialog);
        };
        seams.runEventLoop = [&] {
            MainWindow *window = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *candidate = qobject_cast<MainWindow *>(top);
                    candidate && top->isVisible())
                    window = candidate;
            }
            if (!window)
                return 1;
            // The accepted login dialog is gone before the window comes.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (qobject_cast<LoginDialog *>(top))
                    return 2;
            }
            auto *conversations = window->findChild<QListView *>("conversationList");
            window->switchMainPage(MainWindow::ContactsPage);
            auto *friends = window->findChild<QListView *>("friendList");
            [&] {
                QCOMPARE(rowCount(conversations), fx.friends.size());
                QCOMPARE(friendRowCount(friends), fx.friends.size());
                QCOMPARE(window->findChild<QStackedWidget *>("rightStack")
                             ->currentWidget()
                             ->objectName(),
                         QStringLiteral("emptyPage"));
                NimService *service = NimService::instance();
                TRY_COMPARE(service->aiPartnerNames.value("ai_helper"), QStringLiteral("小助手"));
                QVERIFY(service->aiPartnerAccids.contains("ai_helper"));
                // Signed in to the IM layer with no avatar on record: the profile is asked for.
                TRY_VERIFY(!fx.login.backend.requestsTo("GET", "/user/profile").isEmpty());
                TRY_VERIFY(
                    !fx.login.backend.requestsTo("GET", "/app-update/last-version").isEmpty());
                // One sign-in, one friend list: neither the dialog nor the IM sign-in asks again.
                QCOMPARE(fx.login.backend.requestsTo("POST", "/friend/list").size(), 1);
                // Qt's own dialogs come up in the program's dark colours.
                QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                                QStringLiteral("已保存"), QMessageBox::Ok, window);
                box.show();
                QCOMPARE(QColor(box.grab().toImage().pixel(2, 2)), QColor(palette::kPane));
                windowChecked = true;
            }();
            return 0;
        };
        QCOMPARE(startup::runWithApplication(*qApp, seams), 0);
        QVERIFY(dialogRan);
        QVERIFY(windowChecked);
    }
};

NUVARIN_TEST_MAIN(TestMainStartup)
#include "tst_mainstartup.moc"
