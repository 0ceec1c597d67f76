#include "app/NimService.h"
#include "app/Startup.h"
#include "mainwindow/SearchPane.h"
#include "mainwindow/SearchResultModel.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>

using namespace testsupport;

namespace {

const char kTeamId[] = "team_books";
using Kind = SearchResultModel::Kind;

} // namespace

// The search field above the conversation list: the pause before a search, the result page's
// sections and rows, and where a click on a result leads.
class TestGlobalSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    // Searches answered: each one puts its rows on the result page.
    int searchesRun = 0;

    NimService *service() const { return NimService::instance(); }
    QLineEdit *field() const { return fx->find<QLineEdit>("chatSearchEdit"); }
    QWidget *resultPage() const { return fx->find<QWidget>("searchResultPage"); }
    QStackedWidget *listStack() const
    {
        return qobject_cast<QStackedWidget *>(resultPage()->parentWidget());
    }
    QStackedWidget *content() const { return fx->find<QStackedWidget>("rightStack"); }

    QAbstractItemView *list() const { return resultPage()->findChild<QAbstractItemView *>(); }
    // The rows of that kind on the page, top to bottom.
    QList<QModelIndex> rows(Kind kind) const
    {
        QList<QModelIndex> found;
        const QAbstractItemModel *model = list()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->index(i, 0).data(SearchResultModel::KindRole).toInt() == kind)
                found << model->index(i, 0);
        }
        return found;
    }
    QStringList texts(Kind kind, int role = Qt::DisplayRole) const
    {
        QStringList found;
        for (const QModelIndex &index : rows(kind))
            found << index.data(role).toString();
        return found;
    }
    // Types the keyword and waits for the page it brings.
    void searchFor(const QString &keyword)
    {
        const int before = searchesRun;
        field()->setText(keyword);
        TRY_COMPARE(searchesRun, before + 1);
        QCOMPARE(listStack()->currentIndex(), 1);
    }
    void clickRow(const QModelIndex &row)
    {
        QVERIFY(row.isValid());
        const QRect place = list()->visualRect(row);
        QVERIFY(list()->viewport()->rect().contains(place));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, place.center());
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
        connect(qobject_cast<SearchPane *>(resultPage()), &SearchPane::resultsShown, w,
                [this] { ++searchesRun; });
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
        // The one search runs when the pause ends; its answer follows.
        QSignalSpy ended(timer, &QTimer::timeout);
        QVERIFY(ended.wait(kTryLimitMs));
        TRY_COMPARE(searchesRun, before + 1);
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
        TRY_COMPARE(listStack()->currentIndex(), 0);
        QCOMPARE(searchesRun, before);
    }

    void sectionsCountWhatMatched()
    {
        // 艾米's user name is 13700000001, 小波's 13700000002.
        // The link is a text: found by its words, its hit reads as the text.
        searchFor("hello");
        QCOMPARE(texts(Kind::SectionTitle), (QStringList{"群聊 (1)", "聊天记录 (2)"}));
        QCOMPARE(texts(Kind::Team, SearchResultModel::SubtitleRole), QStringList{"12 人"});
        QCOMPARE(texts(Kind::Record, SearchResultModel::SubtitleRole),
                 (QStringList{"https://example.com/hello", "Hello from Amy <3"}));
        // The record's preview shows the keyword's matches, the team's member count does not.
        QVERIFY(rows(Kind::Record).first().data(SearchResultModel::SubtitleMarkedRole).toBool());
        QVERIFY(!rows(Kind::Team).first().data(SearchResultModel::SubtitleMarkedRole).toBool());
        QVERIFY(rows(Kind::More).isEmpty());
        saveScreenshot(w, "global_search_results");
        searchFor("example.com");
        QCOMPARE(texts(Kind::Record, SearchResultModel::SubtitleRole),
                 QStringList{"https://example.com/hello"});

        searchFor("1370000");
        QCOMPARE(texts(Kind::SectionTitle), (QStringList{"联系人 (2)"}));
        // The name does not match, the user name does and is marked.
        QCOMPARE(texts(Kind::Contact), (QStringList{"艾米", "小波"}));
        QCOMPARE(texts(Kind::Contact, SearchResultModel::SubtitleRole),
                 (QStringList{"13700000001", "13700000002"}));
        QVERIFY(rows(Kind::Contact).first().data(SearchResultModel::SubtitleMarkedRole).toBool());
    }

    void thirtyOneRecordsShowThirtyAndMore()
    {
        searchFor("batch");
        QCOMPARE(texts(Kind::SectionTitle), (QStringList{"聊天记录 (31)"}));
        QCOMPARE(rows(Kind::Record).size(), 30);
        QCOMPARE(texts(Kind::More), (QStringList{"还有 1 条结果..."}));
        saveScreenshot(w, "global_search_more");
    }

    void nothingFoundSaysSo()
    {
        searchFor("<zz>");
        QVERIFY(texts(Kind::SectionTitle).isEmpty());
        QCOMPARE(texts(Kind::Empty), (QStringList{"未找到与\"<zz>\"相关的内容"}));
        QCOMPARE(list()->model()->rowCount(), 1);
    }

    void markupInANameIsShownAsWritten()
    {
        FriendInfo odd;
        odd.accid = QStringLiteral("accid_odd");
        odd.name = QStringLiteral("<b>Tom</b>");
        const QList<FriendInfo> saved = service()->friendList;
        service()->friendList << odd;
        searchFor("TOM");
        service()->friendList = saved;
        // Painted as plain text: the tags show as they are written.
        QCOMPARE(texts(Kind::Contact), QStringList{"<b>Tom</b>"});
        QCOMPARE(texts(Kind::Contact, SearchResultModel::SubtitleRole), QStringList{""});
        QVERIFY(resultPage()->findChildren<QLabel *>().isEmpty());
    }

    void aNewSearchReplacesTheOldRows()
    {
        searchFor("batch");
        QCOMPARE(rows(Kind::Record).size(), 30);
        searchFor("hello");
        QCOMPARE(texts(Kind::Record), (QStringList{"小波", "艾米"}));
        QCOMPARE(resultPage()->findChildren<QAbstractItemView *>().size(), 1);
    }

    void contactResultOpensTheDetailAndKeepsTheSearch()
    {
        searchFor("13700000002");
        clickRow(rows(Kind::Contact).value(0));
        QCOMPARE(content()->currentWidget(), fx->find<QWidget>("contactDetailPage"));
        QCOMPARE(fx->find<QLabel>("detailNameLabel")->text(), QStringLiteral("小波"));
        QCOMPARE(field()->text(), QStringLiteral("13700000002"));
        QCOMPARE(listStack()->currentIndex(), 1);
    }

    // The chat opens as a click on its row opens it: read, its badge gone.
    void chatRecordResultOpensItsChat()
    {
        const auto unread = [this] {
            for (const ConversationInfo &c : service()->getConversationList()) {
                if (c.conversationId == QLatin1String("accid_amy"))
                    return c.unreadCount;
            }
            return -1;
        };
        QVERIFY(fx->injectPeerText("accid_amy", "m_unread", "Amy again"));
        TRY_VERIFY(unread() > 0);
        searchFor("Amy");
        QCOMPARE(rows(Kind::Record).size(), 2);
        // The chat page marks a chat read that opens in an active window by itself; the window
        // has lost the focus here, as it may while the user picks a hit.
        QApplication::setActiveWindow(nullptr);
        clickRow(rows(Kind::Record).first());
        QVERIFY(field()->text().isEmpty());
        QCOMPARE(listStack()->currentIndex(), 0);
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("艾米"));
        TRY_COMPARE(unread(), 0);
        // Clearing the field brings no search of its own.
        const int before = searchesRun;
        QTest::qWait(400);
        QCOMPARE(searchesRun, before);
    }

    void teamResultOpensTheTeamChat()
    {
        searchFor("readers");
        QCOMPARE(texts(Kind::Team), QStringList{"Hello Readers"});
        clickRow(rows(Kind::Team).first());
        QVERIFY(field()->text().isEmpty());
        QCOMPARE(listStack()->currentIndex(), 0);
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("Hello Readers"));
    }
};

NUVARIN_TEST_MAIN(TestGlobalSearch)
#include "tst_globalsearch.moc"
