/*
 * Checks toasts at two levels: the time and width calculations against tables, and real labels
 * shown on a window and found again among its children by object name. The label tests compare
 * colour, text format, size and position, and the stacking test waits on real timers until the
 * toasts are gone. They share one ToastManager, but each builds its own window, whose destruction
 * also deletes the toasts that are still its children.
 */
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/ToastManager.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace {

// The search is recursive and gives an empty list when there is no toast; value(0) on that list is
// null, where first() would be out of range.
QList<QLabel *> toastsOf(QWidget *w)
{
    return w->findChildren<QLabel *>(QStringLiteral("ToastLabel"));
}

} // namespace

class TestToast : public QObject
{
    Q_OBJECT

private slots:
    // The rows fit 1000 ms plus 60 ms a character, held between 1500 and 4000: 20 characters give
    // 2200, 5 would give 1300 and are raised to 1500, 60 would give 4600 and are cut to 4000.
    void displayTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms");
        QTest::newRow("empty") << QString() << 1500;
        QTest::newRow("5 chars") << QString(5, 'a') << 1500;
        QTest::newRow("20 chars") << QString(20, 'a') << 2200;
        QTest::newRow("50 chars") << QString(50, 'a') << 4000;
        QTest::newRow("60 chars") << QString(60, 'a') << 4000;
    }

    void displayTime()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        QCOMPARE(ToastManager::displayTimeMs(text), ms);
    }

    // The rows hold the wanted width between 220 and 480 and within the window's width less 40,
    // with the lower bound winning: a 500 px window leaves 460, a 250 px one leaves 210 and still
    // gets 220.
    void width_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("width");
        QTest::newRow("wide window, short text") << 1200 << 100 << 220;
        QTest::newRow("wide window, long text") << 1200 << 900 << 480;
        QTest::newRow("wide window, medium") << 1200 << 300 << 300;
        QTest::newRow("room 460") << 500 << 900 << 460;
        QTest::newRow("narrow 250") << 250 << 900 << 220;
        QTest::newRow("tiny 100") << 100 << 900 << 220;
    }

    void width()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, wanted);
        QFETCH(int, width);
        QCOMPARE(ToastManager::toastWidth(windowWidth, wanted), width);
    }

    void colours_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("colour");
        QTest::newRow("info") << 0 << QString(palette::kAccent);
        QTest::newRow("success") << 1 << QString(palette::kToastSuccess);
        QTest::newRow("error") << 2 << QString(palette::kToastError);
        // A kind outside 0 to 2 takes the info colour.
        QTest::newRow("unknown") << 5 << QString(palette::kAccent);
    }

    void colours()
    {
        QFETCH(int, kind);
        QFETCH(QString, colour);
        QWidget window;
        window.resize(800, 600);
        window.show();
        ToastManager::instance()->showToast(QStringLiteral("保存成功"), kind, &window);
        const auto toasts = toastsOf(&window);
        QCOMPARE(toasts.size(), 1);
        QVERIFY(toasts.first()->styleSheet().contains(colour));
        QVERIFY(toasts.first()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // A back end's "msg" in a toast: its characters, never markup, and no longer than the cut.
    void serverTextShownPlainAndCut()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // Tags in front and 1000 characters behind them test both rules with one text: plain
        // display, and a cut that keeps the label lower than the 600 px window.
        const QString markup =
            QStringLiteral("<img src='/etc/hostname'><b>成功</b>") + QString(1000, QChar(0x5b57));
        ToastManager::instance()->showToast(markup, 2, &window);
        QLabel *toast = toastsOf(&window).value(0);
        QVERIFY(toast);
        QCOMPARE(toast->textFormat(), Qt::PlainText);
        QCOMPARE(toast->text(), servertext::shown(markup));
        QVERIFY(toast->height() < 600);
    }

    void emptyTextShowsMinimumToast()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        ToastManager::instance()->showToast(QString(), 0, &window);
        QLabel *toast = toastsOf(&window).value(0);
        QVERIFY(toast);
        QCOMPARE(toast->width(), 220);
        QCOMPARE(toast->height(), 44);
        QCOMPARE(toast->pos(), QPoint((800 - 220) / 2, 80));
    }

    void narrowWindowPlacesAtFifteen()
    {
        QWidget window;
        window.resize(250, 400);
        window.show();
        ToastManager::instance()->showToast(QString(80, QChar(0x5b57)), 2, &window);
        QLabel *toast = toastsOf(&window).value(0);
        QVERIFY(toast);
        QCOMPARE(toast->width(), 220);
        // The minimum width is still centred: (250 - 220) / 2 = 15.
        QCOMPARE(toast->x(), 15);
        QVERIFY(toast->height() > 44); // wrapped over several lines
    }

    void toastsStackAndStartOverAfterClosing()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto *toasts = ToastManager::instance();
        toasts->showToast(QStringLiteral("一"), 0, &window);
        toasts->showToast(QStringLiteral("二"), 0, &window);
        toasts->showToast(QStringLiteral("三"), 0, &window);
        const auto labels = toastsOf(&window);
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels.at(0)->y(), 80);
        // A toast starts 10 px below the last one's bottom row, which is y + height - 1 as in
        // QRect::bottom(). With a height of 44 the second would start at 80 + 43 + 10 = 133.
        QCOMPARE(labels.at(1)->y(), 80 + labels.at(0)->height() - 1 + 10);
        QCOMPARE(labels.at(2)->y(), labels.at(1)->y() + labels.at(1)->height() - 1 + 10);

        // A short toast lives 1500 ms and fades for 300 ms, then it is gone.
        QPointer<QLabel> first = labels.at(0);
        // QPointer turns null when the label is deleted, so this waits for the deletion and not
        // merely for the fade.
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 4000);
        QTRY_COMPARE_WITH_TIMEOUT(toastsOf(&window).size(), 0, 4000);
        toasts->showToast(QStringLiteral("四"), 0, &window);
        QCOMPARE(toastsOf(&window).value(0)->y(), 80);
    }

    void parentlessToastUsesVisibleWindowOrNothing()
    {
        // The windows of the earlier tests were local to their functions and are destroyed by now,
        // so there is no visible one to fall back on.
        ToastManager::instance()->showToast(QStringLiteral("nowhere"), 0, nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(toastsOf(w).isEmpty());

        QWidget window;
        window.resize(600, 400);
        window.show();
        ToastManager::instance()->showToast(QStringLiteral("somewhere"), 0, nullptr);
        QCOMPARE(toastsOf(&window).size(), 1);
    }
};

NUVARIN_TEST_MAIN(TestToast)
#include "tst_toast.moc"
