#include "core/Paths.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowRules.h"
#include "mainwindow/SideBar.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QIcon>
#include <QToolButton>

namespace {

constexpr int kIconSide = 22;

const char *const kButtons[] = {"chatNavBtn", "contactsNavBtn", "discoverNavBtn"};

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(kIconSide, kIconSide)).toImage();
}

QImage fileImage(int page, bool lit)
{
    return iconImage(QIcon(paths::iconPath(mainrules::navIconFile(page, lit))));
}

} // namespace

// The side bar lights the chosen page's button and dims the others, whatever page came before.
class TestSideBar : public QObject
{
    Q_OBJECT

private slots:
    void chosenPageAloneIsLit_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("stays on chats") << QList<int>{MainWindow::ChatsPage};
        QTest::newRow("to contacts") << QList<int>{MainWindow::ContactsPage};
        QTest::newRow("contacts and back")
            << QList<int>{MainWindow::ContactsPage, MainWindow::ChatsPage};
        QTest::newRow("through every page") << QList<int>{
            MainWindow::DiscoverPage, MainWindow::ContactsPage, MainWindow::ContactsPage,
            MainWindow::ChatsPage, MainWindow::DiscoverPage};
    }
    void chosenPageAloneIsLit()
    {
        QFETCH(QList<int>, pages);
        SideBar bar;
        for (int page : pages)
            bar.setCurrentPage(page);
        const int chosen = pages.last();
        for (int page = 0; page < int(std::size(kButtons)); ++page) {
            // The two pictures differ, or the comparison below could not tell them apart.
            QVERIFY(!fileImage(page, true).isNull());
            QVERIFY(fileImage(page, true) != fileImage(page, false));
            auto *button = bar.findChild<QToolButton *>(QLatin1String(kButtons[page]));
            QVERIFY(button);
            QCOMPARE(button->isChecked(), page == chosen);
            QVERIFY2(iconImage(button->icon()) == fileImage(page, page == chosen), kButtons[page]);
        }
    }

    void screenshot()
    {
        SideBar bar;
        bar.resize(60, 400);
        bar.setCurrentPage(MainWindow::ContactsPage);
        QVERIFY(!testsupport::saveScreenshot(&bar, QStringLiteral("sidebar_contacts")).isNull());
    }
};

NUVARIN_TEST_MAIN(TestSideBar)
#include "tst_sidebar.moc"
