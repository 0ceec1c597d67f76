/*
 * Opens the Me page and the settings pages in a real main window over a fake backend, saves a
 * picture of each and compares single pixels with the design's colours. One fixture and one
 * window, made in initTestCase, serve the whole run, so settings, scroll positions and backend
 * data carry over from test to test. A test first opens its page, waits for late data where there
 * is some, and then takes the picture. Samples are read from that saved image, so a change to the
 * window afterwards needs a new picture.
 */
#include "account/MePage.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/Looks.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>

using namespace testsupport;

namespace {

// Compares channel by channel and leaves out alpha. The bound is exclusive: with the default of 6,
// a red of 0x0d (13) accepts 8 to 18.
bool near(const QColor &colour, const char *name, int tolerance = 6)
{
    const QColor want = QColor::fromString(QLatin1String(name));
    return qAbs(colour.red() - want.red()) < tolerance &&
           qAbs(colour.green() - want.green()) < tolerance &&
           qAbs(colour.blue() - want.blue()) < tolerance;
}

// Whether any pixel of the widget's part of the picture has the colour (text strokes).
bool shows(const QImage &shot, const QWidget *root, const QWidget *widget, const char *name)
{
    // Smoothed text blends with its background, so the tolerance is wider here and one matching
    // pixel anywhere in the widget is enough.
    for (int x = 0; x < widget->width(); ++x) {
        for (int y = 0; y < widget->height(); ++y) {
            if (near(colorAt(shot, root, widget, x, y), name, 10))
                return true;
        }
    }
    return false;
}

// Where the label's text starts in the picture: the first column with a light stroke, in the
// root's coordinates; -1 when none is drawn.
int textLeft(const QImage &shot, const QWidget *root, const QLabel *label)
{
    // Columns form the outer loop, so the first hit is the leftmost stroke. Lightness runs from 0
    // to 255 and the page colour #0d0f14 has about 16, far below the limit of 120. Mapping to the
    // root makes labels with different positions or padding comparable.
    for (int x = 0; x < label->width(); ++x) {
        for (int y = 0; y < label->height(); ++y) {
            if (colorAt(shot, root, label, x, y).lightness() > 120)
                return label->mapTo(root, QPoint(x, 0)).x();
        }
    }
    return -1;
}

} // namespace

// A picture of the Me page and of every settings item page this client builds, kept in the
// build's test output, with samples of the design's colours.
class TestSettingsShots : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Set at the end of initTestCase; the other slots use it without a check.
    MainWindow *w = nullptr;

    QWidget *content() const
    {
        // Looks up the page on each call, so the result changes with every page opened. Call it
        // again after opening an item instead of keeping the pointer.
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    // The window's picture, saved; a sample of the page's own background beside its margin.
    QImage shoot(const QString &name)
    {
        // QVERIFY2 leaves the function with a bare return, which does not compile where a QImage
        // must be returned, hence the lambdas. A failed check is still recorded, but shoot goes on
        // and hands back the picture.
        const QImage shot = saveScreenshot(w, QStringLiteral("account_") + name);
        [&] { QVERIFY2(!shot.isNull(), qPrintable(name)); }();
        // Ten pixels in from the left and bottom edges, where the page's own background is
        // expected rather than a card or text.
        const QColor page = colorAt(shot, w, content(), 10, content()->height() - 10);
        [&] { QVERIFY2(near(page, "#0d0f14"), qPrintable(name + " " + page.name())); }();
        return shot;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        // The replacements for quitting and for the tray are installed before the window exists,
        // so the run neither ends early nor depends on the desktop having a tray.
        MainWindowSeams seams;
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        mainseams::set(seams);
        // Values stored by an earlier run would otherwise show up in the switches and fields of
        // the pictures.
        QSettings().clear();
        fx = std::make_unique<MainWindowFixture>();
        // The number is written both to the fixture's account and to the backend's record of the
        // same user, so the two agree. mePage expects to read it on the card.
        fx->account.account = QStringLiteral("nuvarin_601");
        fx->login.backend.accountByUsername(fx->account.username)->account = fx->account.account;
        // This is a reference into the backend, so the lists filled in below are the ones it holds
        // for this user.
        FakeAccountSettings &settings =
            fx->login.backend.settingsOf(*fx->login.backend.accountByUsername(fx->account.username));
        settings.devices = {
            FakeDevice{1, true, QStringLiteral("Linux PC"), QStringLiteral("Debian 12"), 3, true},
            FakeDevice{2, false, QStringLiteral("Pixel 7"), QStringLiteral("Android 14"), 1, true}};
        // One phone and one e-mail address add up to the two bound rows that accountPages waits
        // for.
        settings.phones = {{11, QStringLiteral("13900000601")}};
        settings.emails = {{12, QStringLiteral("me@nuvarin.test")}};
        // The order matters: accountPages expects the first keyword on the profile page and the
        // third in keywordEdit3.
        settings.keywords = {QStringLiteral("夜跑"), QStringLiteral("读书"), QStringLiteral("咖啡")};
        fx->login.backend.setPicture(QStringLiteral("me.png"), FakeBackend::demoAvatar());
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanupTestCase() { fx.reset(); }

    void mePage()
    {
        w->switchMainPage(MainWindow::MePage);
        // The switch may return before the page has its widgets, so wait for them before looking
        // any up.
        TRY_VERIFY(w->mePage()->isBuilt());
        auto *page = w->findChild<QWidget *>(QStringLiteral("mePage"));
        const QImage shot = saveScreenshot(w, QStringLiteral("account_mepage"));
        QVERIFY(!shot.isNull());
        QVERIFY(near(colorAt(shot, w, page, 4, 4), "#0d0f14"));
        auto *card = page->findChild<QWidget *>(QStringLiteral("profileCard"));
        // The samples here lie close to an edge of their widget, away from its text or letter.
        QVERIFY(near(colorAt(shot, w, card, card->width() / 2, 6), "#13151b"));
        auto *avatar = page->findChild<QLabel *>(QStringLiteral("meAvatarLabel"));
        QVERIFY(near(colorAt(shot, w, avatar, 4, avatar->height() / 2), "#4d7cff"));
        auto *group = page->findChild<QWidget *>(QStringLiteral("meGroupCard"));
        QVERIFY(near(colorAt(shot, w, group, group->width() - 6, group->height() / 2), "#171a22"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("meAccountLabel"))->text(),
                 QStringLiteral("Nuvarin号: nuvarin_601"));

        // The logout button at the end of the column: red text on a faint red fill.
        auto *scroll = page->findChild<QScrollArea *>();
        // The button lies below the visible part of the column. Scroll first and take a second
        // picture; the button's colours must come from that one.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const QImage end = saveScreenshot(w, QStringLiteral("account_mepage_end"));
        auto *logout = page->findChild<QPushButton *>(QStringLiteral("logoutButton"));
        QVERIFY(!logout->visibleRegion().isEmpty());
        // An eighth of the way across is still plain fill, since the caption sits in the middle.
        const QColor fill = colorAt(end, w, logout, logout->width() / 8, logout->height() / 2);
        QVERIFY2(near(fill, "#241418"), qPrintable(fill.name()));
        // Searches the middle third, without ten pixels at the top and bottom, for a strong red.
        // The fill #241418 has a red of only 36, so it cannot pass for text.
        bool redText = false;
        for (int x = logout->width() / 3; x < logout->width() * 2 / 3 && !redText; ++x) {
            for (int y = 10; y < logout->height() - 10 && !redText; ++y) {
                const QColor c = colorAt(end, w, logout, x, y);
                redText = c.red() > 180 && c.green() < 110 && c.blue() < 110;
            }
        }
        QVERIFY(redText);
        // The window is shared, so the page goes back to its top for whatever runs next.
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
        // A tag that no item has shows the page for pending items.
        QTest::newRow("pending") << "no_such_item";
    }
    void simplePages()
    {
        QFETCH(QString, tag);
        w->openSettingsItem(tag);
        const QImage shot = shoot(tag);
        // The accent of the page's button or logo, where it has one.
        for (QPushButton *button : content()->findChildren<QPushButton *>()) {
            // Any mention of the accent in the style sheet selects the button, so a page without
            // such a button passes on its background alone. The sample lies three pixels below the
            // top edge, above the caption.
            if (button->styleSheet().contains(QLatin1String("#4d7cff")))
                QVERIFY(near(colorAt(shot, w, button, button->width() / 2, 3), "#4d7cff"));
        }
    }

    // The account pages once their lists are in: page and card colours, the device in use in
    // the accent, the unbind buttons in red.
    void accountPages_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("card");
        // An empty card name skips the card sample below.
        QTest::newRow("set_account") << "set_account" << "";
        QTest::newRow("bind_manage") << "bind_manage" << "boundRow";
        QTest::newRow("device_manage") << "device_manage" << "deviceCard";
        QTest::newRow("edit_profile") << "edit_profile" << "settingsCard";
        QTest::newRow("keyword_config") << "keyword_config" << "settingsCard";
        QTest::newRow("change_password") << "change_password" << "";
    }
    void accountPages()
    {
        QFETCH(QString, tag);
        QFETCH(QString, card);
        fx->login.backend.clearRequests();
        // Gives the signed-in user a picture the fake backend can serve; without it the wait for
        // the avatar on edit_profile would have nothing to load.
        NimService::instance()->currentUser.avatarUrl = fx->login.backend.pictureUrl("me.png");
        w->openSettingsItem(tag);
        // findChildren also returns hidden rows, so only the visible ones are counted.
        const auto shown = [this](const char *name) {
            int count = 0;
            for (QWidget *row : content()->findChildren<QWidget *>(QLatin1String(name)))
                count += row->isVisible() ? 1 : 0;
            return count;
        };
        // The lists arrive after the page opens. Each page with late data is waited for here,
        // because a picture taken sooner would show it empty.
        if (tag == "bind_manage")
            TRY_COMPARE(shown("boundRow"), 2);
        if (tag == "device_manage")
            TRY_COMPARE(shown("deviceCard"), 2);
        if (tag == "keyword_config")
            TRY_COMPARE(content()->findChild<QLineEdit *>("keywordEdit3")->text(),
                        QStringLiteral("咖啡"));
        if (tag == "edit_profile") {
            // The picture and the keyword text arrive separately, so both are awaited.
            TRY_VERIFY(!content()->findChild<QLabel *>("profileAvatar")->pixmap().isNull());
            TRY_VERIFY(content()->findChild<QLabel *>("keywordValue")->text() == "夜跑");
        }
        const QImage shot = shoot(tag);
        if (!card.isEmpty()) {
            QWidget *first = content()->findChild<QWidget *>(card);
            QVERIFY(first);
            QVERIFY2(near(colorAt(shot, w, first, first->width() / 2, 3), "#13151b"),
                     qPrintable(colorAt(shot, w, first, first->width() / 2, 3).name()));
        }
        // The red is in the caption's strokes, not in the fill, so the whole button is searched
        // instead of one point.
        for (QPushButton *button : content()->findChildren<QPushButton *>()) {
            if (button->text() == "解绑")
                QVERIFY2(shows(shot, w, button, "#F53F3F"), qPrintable(button->objectName()));
        }
        if (tag == "device_manage") {
            // The titles come in the order of the widget tree, and the device in use is expected
            // first. The second title must be free of the accent, which rules out a page that
            // colours both.
            const QList<QLabel *> titles = content()->findChildren<QLabel *>("deviceTitle");
            QVERIFY(shows(shot, w, titles.at(0), "#4d7cff"));
            QVERIFY(!shows(shot, w, titles.at(1), "#4d7cff"));
        }
        // Stricter than in simplePages: the accent must be the background, not just a text or
        // border colour, and the button must be enabled. A button scrolled out of view has no
        // pixels in the picture and is passed over.
        for (QPushButton *button : content()->findChildren<QPushButton *>()) {
            if (button->isEnabled() && !button->visibleRegion().isEmpty() &&
                button->styleSheet().contains("background: #4d7cff"))
                QVERIFY2(near(colorAt(shot, w, button, button->width() / 2, 3), "#4d7cff"),
                         qPrintable(button->objectName()));
        }
    }

    // The automation page's check box: a light box when unchecked, a white tick on the accent
    // when checked. The field captions start where the fields do, padded or not.
    void automationCheckBox()
    {
        w->openSettingsItem(QStringLiteral("pc_automation"));
        auto *box = content()->findChild<QCheckBox *>(QStringLiteral("confirmBeforeExecBox"));
        // Set before the picture, as the look is judged from the saved image and not from the
        // widget's state.
        box->setChecked(true);
        const QImage shot = shoot(QStringLiteral("pc_automation_checked"));
        QVERIFY(checkBoxLook(shot, w, box) == CheckBoxLook::Ticked);
        // The captions are found by their text, so a change of wording must be made here as well.
        // The check after the loop stops the test before a null label reaches textLeft.
        QLabel *keyCaption = nullptr;
        QLabel *modelCaption = nullptr;
        for (QLabel *label : content()->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("DashScope API Key"))
                keyCaption = label;
            else if (label->text() == QStringLiteral("模型名称"))
                modelCaption = label;
        }
        QVERIFY(keyCaption && modelCaption);
        const int keyLeft = textLeft(shot, w, keyCaption);
        const int modelLeft = textLeft(shot, w, modelCaption);
        // A caption without any light stroke gives -1, which must not count as a position.
        QVERIFY(keyLeft >= 0);
        // One pixel of play, because the first glyphs, "D" and "模", need not begin equally far
        // into their own cells.
        QVERIFY2(qAbs(modelLeft - keyLeft) <= 1,
                 qPrintable(QStringLiteral("%1 against %2").arg(modelLeft).arg(keyLeft)));
        box->setChecked(false);
        // Needs a new picture, since the first one still shows the tick.
        QVERIFY(checkBoxLook(shoot(QStringLiteral("pc_automation_unchecked")), w, box) ==
                CheckBoxLook::Empty);
    }

    // Switches on and off, cards, the section labels.
    void generalSettings()
    {
        // Stored before the page opens so that it comes up with this switch on. The other switch
        // is expected off, which gives one picture with both states.
        QSettings().setValue("send/withEnter", true);
        w->openSettingsItem(QStringLiteral("general_setting"));
        const QImage shot = shoot(QStringLiteral("general_setting"));
        auto *on = content()->findChild<QCheckBox *>(QStringLiteral("sendWithEnterSwitch"));
        auto *off = content()->findChild<QCheckBox *>(QStringLiteral("startAtLoginSwitch"));
        QVERIFY(on->isChecked());
        QVERIFY(!off->isChecked());
        // The same point is read in both switches: accent when on, grey when off.
        QVERIFY2(near(colorAt(shot, w, on, 22, 12), "#4d7cff"),
                 qPrintable(colorAt(shot, w, on, 22, 12).name()));
        QVERIFY2(near(colorAt(shot, w, off, 22, 12), "#2a2d36"),
                 qPrintable(colorAt(shot, w, off, 22, 12).name()));
        // The card is reached as the switch's direct parent, so a layout widget put between them
        // would move this sample.
        QWidget *card = on->parentWidget();
        QVERIFY(near(colorAt(shot, w, card, 6, card->height() / 2), "#13151b"));
    }
};

NUVARIN_TEST_MAIN(TestSettingsShots)
#include "tst_settingsshots.moc"
