#include "core/NimService.h"
#include "core/Startup.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QChildEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>

using namespace testsupport;

namespace {

// Counts the searches: each one puts a new scroll area on the result page.
class SearchCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->objectName() == QLatin1String("searchResultScroll"))
                ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

const char kTeamId[] = "team_books";

} // namespace

// The search field above the conversation list: the pause before a search, the result page's
// sections and rows, and where a click on a result leads.
class TestGlobalSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    SearchCounter counter;
    int &searchesRun = counter.count;

    NimService *service() const { return NimService::instance(); }
    QLineEdit *field() const { return fx->find<QLineEdit>("chatSearchEdit"); }
    QWidget *resultPage() const { return fx->find<QWidget>("searchResultPage"); }
    QStackedWidget *listStack() const
    {
        return qobject_cast<QStackedWidget *>(resultPage()->parentWidget());
    }
    QStackedWidget *content() const { return fx->find<QStackedWidget>("rightStack"); }

    QStringList labelTexts(const char *name) const
    {
        QStringList texts;
        for (QLabel *label : resultPage()->findChildren<QLabel *>(name))
            texts << label->text();
        return texts;
    }
    QList<QWidget *> rows(const char *name) const
    {
        return resultPage()->findChildren<QWidget *>(name);
    }
    // Types the keyword and waits for the page it brings.
    void searchFor(const QString &keyword)
    {
        const int before = searchesRun;
        field()->setText(keyword);
        QTRY_COMPARE_WITH_TIMEOUT(searchesRun, before + 1, 5000);
        QCOMPARE(listStack()->currentIndex(), 1);
    }
    void clickRow(QWidget *row)
    {
        QVERIFY(row);
        auto *button = row->findChild<QPushButton *>("searchRowButton");
        QVERIFY(button);
        QCOMPARE(button->size(), row->size());
        button->click();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        QVERIFY(fx->addTeamSession(QString::fromLatin1(kTeamId)));
        QVERIFY(fx->injectPeerText("accid_amy", "m_hello", "Hello from Amy <3"));
        QVERIFY(fx->injectPeerText("accid_bo", "m_link", "https://example.com/hello"));
        for (int i = 0; i < 31; ++i) {
            QVERIFY(fx->injectPeerText("accid_bo", QStringLiteral("m_batch_%1").arg(i),
                                       QStringLiteral("batch note %1").arg(i)));
        }
    }
    void init()
    {
        w = fx->createWindow();
        QVERIFY(w);
        TeamInfoData team;
        team.teamId = QString::fromLatin1(kTeamId);
        team.name = QStringLiteral("Hello Readers");
        team.memberCount = 12;
        TeamInfoData other;
        other.teamId = QStringLiteral("team_gym");
        other.name = QStringLiteral("Gym");
        service()->teamList = {team, other};
        service()->teamCache.insert(team.teamId, team);
        w->switchMainPage(MainWindow::ChatsPage);
        resultPage()->installEventFilter(&counter);
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    void fastTypingRunsOneSearchAfterTheLastChange()
    {
        auto *timer = w->findChild<QTimer *>("chatSearchTimer");
        QVERIFY(timer);
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 300);
        const int before = searchesRun;
        // The keys come with no turn of the event loop between them: time passes, so the pause
        // can come due, but it cannot end before the test looks.
        field()->setText("h");
        QThread::msleep(250);
        const int left = timer->remainingTime();
        field()->setText("he");
        // The second change started the pause anew.
        QVERIFY2(timer->remainingTime() > left, qPrintable(QString::number(left)));
        field()->setText("hel");
        field()->setText("hell");
        QCOMPARE(searchesRun, before);
        QCOMPARE(listStack()->currentIndex(), 0);
        // The one search runs when the pause ends.
        QSignalSpy ended(timer, &QTimer::timeout);
        QVERIFY(ended.wait(10000));
        QCOMPARE(searchesRun, before + 1);
        QCOMPARE(listStack()->currentIndex(), 1);
        QTest::qWait(600);
        QCOMPARE(searchesRun, before + 1);
        QCOMPARE(ended.size(), 1);
    }

    void blankFieldShowsTheListAgain_data()
    {
        QTest::addColumn<QString>("blank");
        QTest::newRow("emptied") << "";
        QTest::newRow("spaces only") << "   ";
    }
    void blankFieldShowsTheListAgain()
    {
        QFETCH(QString, blank);
        searchFor("ab");
        const int before = searchesRun;
        field()->setText(blank);
        QTRY_COMPARE(listStack()->currentIndex(), 0);
        QCOMPARE(searchesRun, before);
    }

    void sectionsCountWhatMatched()
    {
        // 艾米's user name is 13700000001, 小波's 13700000002.
        // The link's hit reads "[链接]": it is found by that, not by its address.
        searchFor("hello");
        QCOMPARE(labelTexts("searchSectionTitle"), (QStringList{"群聊 (1)", "聊天记录 (1)"}));
        QCOMPARE(rows("searchTeamRow").size(), 1);
        QCOMPARE(rows("searchMessageRow").size(), 1);
        QCOMPARE(
            labelTexts("searchRowSubtitle"),
            (QStringList{"12 人", "<span style=\"color:#4d7cff;font-weight:600;\">Hello</span> "
                                  "from Amy &lt;3"}));
        QVERIFY(labelTexts("searchMoreLabel").isEmpty());
        saveScreenshot(w, "global_search_results");
        searchFor("链接");
        QCOMPARE(labelTexts("searchRowSubtitle"),
                 (QStringList{"[<span style=\"color:#4d7cff;font-weight:600;\">链接</span>]"}));

        searchFor("1370000");
        QCOMPARE(labelTexts("searchSectionTitle"), (QStringList{"联系人 (2)"}));
        QCOMPARE(rows("searchContactRow").size(), 2);
        // The name does not match, the user name does and is highlighted.
        QCOMPARE(labelTexts("searchRowTitle"), (QStringList{"艾米", "小波"}));
        QVERIFY(labelTexts("searchRowSubtitle")
                    .first()
                    .contains("<span style=\"color:#4d7cff;font-weight:600;\">1370000</span>"));
    }

    void thirtyOneRecordsShowThirtyAndMore()
    {
        searchFor("batch");
        QCOMPARE(labelTexts("searchSectionTitle"), (QStringList{"聊天记录 (31)"}));
        QCOMPARE(rows("searchMessageRow").size(), 30);
        QCOMPARE(labelTexts("searchMoreLabel"), (QStringList{"还有 1 条结果..."}));
        saveScreenshot(w, "global_search_more");
    }

    void nothingFoundSaysSo()
    {
        searchFor("<zz>");
        QVERIFY(labelTexts("searchSectionTitle").isEmpty());
        QCOMPARE(labelTexts("searchEmptyLabel"), (QStringList{"未找到与\"<zz>\"相关的内容"}));
        QCOMPARE(resultPage()->findChildren<QWidget *>("searchResultScroll").size(), 1);
    }

    void markupInANameIsEscaped()
    {
        FriendInfo odd;
        odd.accid = QStringLiteral("accid_odd");
        odd.name = QStringLiteral("<b>Tom</b>");
        const QList<FriendInfo> saved = service()->friendList;
        service()->friendList << odd;
        searchFor("TOM");
        service()->friendList = saved;
        QCOMPARE(labelTexts("searchRowTitle"),
                 (QStringList{"&lt;b&gt;<span style=\"color:#4d7cff;font-weight:600;\">Tom</span>"
                              "&lt;/b&gt;"}));
        QCOMPARE(labelTexts("searchRowSubtitle"), (QStringList{""}));
    }

    void aNewSearchReplacesTheOldRows()
    {
        searchFor("batch");
        QPointer<QWidget> oldRow = rows("searchMessageRow").first();
        searchFor("hello");
        QVERIFY(oldRow.isNull());
        QCOMPARE(resultPage()->findChildren<QWidget *>("searchResultScroll").size(), 1);
    }

    void contactResultOpensTheDetailAndKeepsTheSearch()
    {
        searchFor("13700000002");
        clickRow(rows("searchContactRow").value(0));
        QCOMPARE(content()->currentWidget(), fx->find<QWidget>("contactDetailPage"));
        QCOMPARE(fx->find<QLabel>("detailNameLabel")->text(), QStringLiteral("小波"));
        QCOMPARE(field()->text(), QStringLiteral("13700000002"));
        QCOMPARE(listStack()->currentIndex(), 1);
    }

    void chatRecordResultOpensItsChat()
    {
        searchFor("Amy");
        QCOMPARE(rows("searchMessageRow").size(), 1);
        clickRow(rows("searchMessageRow").first());
        QVERIFY(field()->text().isEmpty());
        QCOMPARE(listStack()->currentIndex(), 0);
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("艾米"));
        // Clearing the field brings no search of its own.
        const int before = searchesRun;
        QTest::qWait(400);
        QCOMPARE(searchesRun, before);
    }

    void teamResultOpensTheTeamChat()
    {
        searchFor("readers");
        QCOMPARE(labelTexts("searchRowTitle").size(), 1);
        QVERIFY(labelTexts("searchRowTitle").first().contains(">Readers</span>"));
        clickRow(rows("searchTeamRow").first());
        QVERIFY(field()->text().isEmpty());
        QCOMPARE(listStack()->currentIndex(), 0);
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("Hello Readers"));
    }
};

NUVARIN_TEST_MAIN(TestGlobalSearch)
#include "tst_globalsearch.moc"
