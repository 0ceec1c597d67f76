#include "core/NimService.h"
#include "core/Startup.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>

using namespace testsupport;

namespace {

bool near(const QColor &colour, const char *name)
{
    const QColor want = QColor::fromString(QLatin1String(name));
    return qAbs(colour.red() - want.red()) < 6 && qAbs(colour.green() - want.green()) < 6 &&
           qAbs(colour.blue() - want.blue()) < 6;
}

} // namespace

// A picture of the Me page and of every settings item page this client builds, kept in the
// build's test output, with samples of the design's colours.
class TestSettingsShots : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;

    QWidget *content() const
    {
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    // The window's picture, saved; a sample of the page's own background beside its margin.
    QImage shoot(const QString &name)
    {
        const QImage shot = saveScreenshot(w, QStringLiteral("account_") + name);
        [&] { QVERIFY2(!shot.isNull(), qPrintable(name)); }();
        const QColor page = colorAt(shot, w, content(), 10, content()->height() - 10);
        [&] { QVERIFY2(near(page, "#0d0f14"), qPrintable(name + " " + page.name())); }();
        return shot;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        MainWindowSeams seams;
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        mainseams::set(seams);
        QSettings().clear();
        fx = std::make_unique<MainWindowFixture>();
        fx->account.account = QStringLiteral("nuvarin_601");
        fx->login.backend.accountByUsername(fx->account.username)->account = fx->account.account;
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanupTestCase() { fx.reset(); }

    void mePage()
    {
        w->switchMainPage(MainWindow::MePage);
        auto *page = w->findChild<QWidget *>(QStringLiteral("mePage"));
        const QImage shot = saveScreenshot(w, QStringLiteral("account_mepage"));
        QVERIFY(!shot.isNull());
        QVERIFY(near(colorAt(shot, w, page, 4, 4), "#0d0f14"));
        auto *card = page->findChild<QWidget *>(QStringLiteral("profileCard"));
        QVERIFY(near(colorAt(shot, w, card, card->width() / 2, 6), "#13151b"));
        auto *avatar = page->findChild<QLabel *>(QStringLiteral("meAvatarLabel"));
        QVERIFY(near(colorAt(shot, w, avatar, 4, avatar->height() / 2), "#4d7cff"));
        auto *group = page->findChild<QWidget *>(QStringLiteral("meGroupCard"));
        QVERIFY(near(colorAt(shot, w, group, group->width() - 6, group->height() / 2), "#171a22"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("meAccountLabel"))->text(),
                 QStringLiteral("Nuvarin号: nuvarin_601"));

        // The logout button at the end of the column: red text on a faint red fill.
        auto *scroll = page->findChild<QScrollArea *>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QImage end = saveScreenshot(w, QStringLiteral("account_mepage_end"));
        auto *logout = page->findChild<QPushButton *>(QStringLiteral("logoutButton"));
        QVERIFY(!logout->visibleRegion().isEmpty());
        const QColor fill = colorAt(end, w, logout, logout->width() / 8, logout->height() / 2);
        QVERIFY2(near(fill, "#241418"), qPrintable(fill.name()));
        bool redText = false;
        for (int x = logout->width() / 3; x < logout->width() * 2 / 3 && !redText; ++x) {
            for (int y = 10; y < logout->height() - 10 && !redText; ++y) {
                const QColor c = colorAt(end, w, logout, x, y);
                redText = c.red() > 180 && c.green() < 110 && c.blue() < 110;
            }
        }
        QVERIFY(redText);
        scroll->verticalScrollBar()->setValue(0);
    }

    void simplePages_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::newRow("message_notice") << "message_notice";
        QTest::newRow("feedback") << "feedback";
        QTest::newRow("delete_account") << "delete_account";
        QTest::newRow("teen_mode") << "teen_mode";
        QTest::newRow("customer_service") << "customer_service";
        QTest::newRow("about") << "about";
        QTest::newRow("chat_background") << "chat_background";
        QTest::newRow("pc_automation") << "pc_automation";
        QTest::newRow("pending") << "device_manage";
    }
    void simplePages()
    {
        QFETCH(QString, tag);
        w->openSettingsItem(tag);
        const QImage shot = shoot(tag);
        // The accent of the page's button or logo, where it has one.
        for (QPushButton *button : content()->findChildren<QPushButton *>()) {
            if (button->styleSheet().contains(QLatin1String("#4d7cff")))
                QVERIFY(near(colorAt(shot, w, button, button->width() / 2, 3), "#4d7cff"));
        }
    }

    // Switches on and off, cards, the section labels.
    void generalSettings()
    {
        QSettings().setValue("send/withEnter", true);
        w->openSettingsItem(QStringLiteral("general_setting"));
        const QImage shot = shoot(QStringLiteral("general_setting"));
        auto *on = content()->findChild<QCheckBox *>(QStringLiteral("sendWithEnterSwitch"));
        auto *off = content()->findChild<QCheckBox *>(QStringLiteral("startAtLoginSwitch"));
        QVERIFY(on->isChecked());
        QVERIFY(!off->isChecked());
        QVERIFY2(near(colorAt(shot, w, on, 22, 12), "#4d7cff"),
                 qPrintable(colorAt(shot, w, on, 22, 12).name()));
        QVERIFY2(near(colorAt(shot, w, off, 22, 12), "#2a2d36"),
                 qPrintable(colorAt(shot, w, off, 22, 12).name()));
        QWidget *card = on->parentWidget();
        QVERIFY(near(colorAt(shot, w, card, 6, card->height() / 2), "#13151b"));
    }
};

NUVARIN_TEST_MAIN(TestSettingsShots)
#include "tst_settingsshots.moc"
