/*
 * Signs in once, creates one main window and photographs it in two states, comparing sampled
 * pixels with the palette. Both tests work on the same window: emptyWindow() has to run before
 * chatPage(), which opens a conversation and leaves it open. Qt Test runs the slots in the order
 * they are declared, so that order is part of the test. Sample points are given in the coordinates
 * of the pane being checked and have to hit bare background, not text or an icon.
 */
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Palette.h"
#include "support/Bubbles.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QStackedWidget>

using namespace testsupport;

// Pictures of the signed-in window, kept in the build's test output: the empty window and the
// chat page with a few messages. Pixel samples check the panes' colours.
class TestMainShot : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        QVERIFY(fx->createWindow());
    }
    // Frees the window here, while the application object still exists, instead of leaving it to
    // the destructor of the test object.
    void cleanupTestCase() { fx.reset(); }

    void emptyWindow()
    {
        MainWindow *w = fx->window.get();
        const QImage shot = saveScreenshot(w, QStringLiteral("mainwindow_empty"));
        QVERIFY(!shot.isNull());
        // The picture is measured in device pixels and the window in logical ones; at a ratio of 2
        // the picture has to be 2400x1440.
        QCOMPARE(shot.size(), QSize(1200, 720) * shot.devicePixelRatio());
        QWidget *sideBar = fx->find<QWidget>("sideBar");
        QWidget *list = fx->find<QWidget>("leftStack");
        QWidget *empty = fx->find<QWidget>("emptyPage");
        QWidget *title = fx->find<QWidget>("titleBar");
        QCOMPARE(colorAt(shot, w, sideBar, 30, sideBar->height() / 2), QColor(palette::kSideBar));
        QCOMPARE(colorAt(shot, w, list, 150, list->height() - 20), QColor(palette::kPane));
        QCOMPARE(colorAt(shot, w, empty, 20, 20), QColor(palette::kContent));
        QCOMPARE(colorAt(shot, w, title, 600, 10), QColor(palette::kContent));
        // The chosen page's icon is lit: some pixel of the chat button is near white.
        QWidget *chatNav = fx->find<QWidget>("chatNavBtn");
        // Where the icon's strokes lie is not fixed here, so the whole button is searched up to
        // the first bright pixel. Lightness runs from 0 to 255.
        bool lit = false;
        for (int x = 0; x < chatNav->width() && !lit; ++x)
            for (int y = 0; y < chatNav->height() && !lit; ++y)
                lit = colorAt(shot, w, chatNav, x, y).lightness() > 230;
        QVERIFY(lit);
    }

    void chatPage()
    {
        MainWindow *w = fx->window.get();
        w->openConversation(fx->friends.first().accid);
        // The bubbles are added by hand only after the chat's own first page has been shown.
        QVERIFY(firstPageShown(fx->friends.first().accid));
        auto *view = fx->find<MessageDisplayWidget>("messageView");
        const QDateTime now = QDateTime::currentDateTime();
        view->append(bubbles::text(QStringLiteral("m1"), false, now.addSecs(-120),
                                   QStringLiteral("你好，今天一起吃饭吗？"),
                                   fx->friends.first().nickName));
        view->append(bubbles::text(QStringLiteral("m2"), true, now, QStringLiteral("好呀 [微笑]")));
        // A picture taken while the view still scrolls would catch the bubbles on the move and
        // make the samples below depend on timing.
        QVERIFY(testsupport::scrollSettled(view));
        const QImage shot = saveScreenshot(w, QStringLiteral("mainwindow_chat"));
        QVERIFY(!shot.isNull());
        QWidget *header = fx->find<QWidget>("chatHeader");
        QWidget *toolBar = fx->find<QWidget>("chatToolBar");
        QWidget *input = fx->find<QWidget>("inputArea");
        QWidget *send = fx->find<QWidget>("sendBtn");
        QCOMPARE(colorAt(shot, w, header, header->width() / 2, header->height() / 2),
                 QColor(palette::kPane));
        QCOMPARE(colorAt(shot, w, toolBar, toolBar->width() / 2, toolBar->height() / 2),
                 QColor(palette::kPane));
        QCOMPARE(colorAt(shot, w, input, 4, 4), QColor(palette::kPane));
        // Close to the lower left corner, beside the bubbles, the view shows its own background.
        QCOMPARE(colorAt(shot, w, view, 4, view->height() - 8), QColor(palette::kContent));
        QCOMPARE(colorAt(shot, w, send, 12, 20), QColor(palette::kAccent));
        // The header and the tool bar are set off by the separating line above the tool bar.
        QVERIFY(colorAt(shot, w, toolBar, toolBar->width() / 2, 0) != QColor(palette::kPane));
    }
};

NUVARIN_TEST_MAIN(TestMainShot)
#include "tst_mainshot.moc"
