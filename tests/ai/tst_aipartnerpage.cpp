// The AI partner page alone on a service over the stand-in back end: its tabs from the type
// dictionary, each tab's list loaded once (again after a failure), the cards, and what it hands
// to the service.
#include "ai/AiPartnerCardDelegate.h"
#include "ai/AiPartnerPage.h"
#include "ai/AiPartnerRules.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

using namespace testsupport;

namespace {

// The tabs all load from this path and only the query tells them apart, so a fault set on it
// strikes whichever tab loads next.
const QString kListPath = QStringLiteral("/friend/list/ai");

QJsonObject partner(const QString &accid, const QString &name, const QString &userType,
                    const QString &icon = QString())
{
    return {{"accid", accid}, {"nickName", name}, {"userType", userType}, {"icon", icon}};
}

// The remark names the page type the entry belongs to, and sort gives its place among the tabs.
QJsonObject typeEntry(const QString &remark, const QString &label, const QString &value, int sort)
{
    return {{"remark", remark}, {"dictLabel", label}, {"dictValue", value}, {"dictSort", sort}};
}

} // namespace

class TestAiPartnerPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    // Works on the back end and contacts of live, so cleanup destroys it first.
    std::unique_ptr<AiPartnerPage> page;

    FakeBackend &backend() { return live->backend; }
    QStringList tabTitles() const
    {
        QStringList titles;
        for (int i = 0; i < page->tabs()->count(); ++i)
            titles.append(page->tabs()->tabText(i));
        return titles;
    }
    QAbstractItemModel *model(int tab) const
    {
        QListView *list = page->listOf(tab);
        return list ? list->model() : nullptr;
    }
    // Nothing while the tab is the placeholder of a dictionary load.
    QStringList shown(int tab) const
    {
        QStringList rows;
        QAbstractItemModel *m = model(tab);
        for (int r = 0; m && r < m->rowCount(); ++r)
            rows.append(m->index(r, 0).data().toString());
        return rows;
    }
    QStringList shownAccids(int tab) const
    {
        QStringList rows;
        QAbstractItemModel *m = model(tab);
        for (int r = 0; m && r < m->rowCount(); ++r)
            rows.append(m->index(r, 0).data(AiPartnerCardDelegate::AccidRole).toString());
        return rows;
    }
    int listRequests() { return backend().requestsTo("POST", kListPath).size(); }
    // True for anything but the single loading row: a failure text, the text of an empty list and
    // no list at all count as loaded too.
    bool loaded(int tab) const { return shown(tab) != QStringList{QStringLiteral("加载中...")}; }
    void openType(const QString &type)
    {
        page->setAiPartnerType(type);
        // The wait for the first title comes before the wait for rows, since loaded(0) also holds
        // while there is no list yet.
        TRY_COMPARE(page->tabs()->tabText(0), QStringLiteral("全部"));
        TRY_VERIFY(loaded(0));
    }

private slots:
    void init()
    {
        live = std::make_unique<LiveService>(accountFor(7, "13900000007"));
        QVERIFY(live->listening);
        // The entries come out of order, 情感 second but sorted first, and one belongs to another
        // type, so both the sorting and the filtering show in the tabs.
        backend().aiPartnerTypes = {typeEntry("ai_user", "生活", "life", 2),
                                    typeEntry("ai_user", "情感", "heart", 1),
                                    typeEntry("ai_pro", "法律", "law", 1)};
        // p_heart is in both groups, so the four entries make three partners once the duplicate is
        // dropped.
        backend().aiPartnerGroups = {
            {"recommend",
             QJsonArray{partner("p_heart", "小暖", "heart"), partner("p_life", "阿厨", "life")}},
            {"hot", QJsonArray{partner("p_heart", "小暖", "heart"),
                               partner("p_law", "周律师", "law", "http://127.0.0.1:1/i.png")}}};
        page = std::make_unique<AiPartnerPage>(live->service.backend(), live->service.contacts());
        page->resize(480, 600);
        page->show();
    }
    void cleanup()
    {
        page.reset();
        live.reset();
    }

    void tabsFollowTheDictionaryOfTheType()
    {
        openType("ai_user");
        QCOMPARE(tabTitles(), (QStringList{"全部", "情感", "生活"}));
        QCOMPARE(page->tabTypes(), (QStringList{"all", "heart", "life"}));
        QCOMPARE(page->findChild<QLabel *>("aiPartnerTitle")->text(), QStringLiteral("聊聊"));
        openType("ai_pro");
        QCOMPARE(tabTitles(), (QStringList{"全部", "法律"}));
        QCOMPARE(page->findChild<QLabel *>("aiPartnerTitle")->text(), QStringLiteral("咨询"));
    }

    void tabRequestsCarryTheirTypeExceptAll()
    {
        openType("ai_user");
        QList<RecordedRequest> sent = backend().requestsTo("POST", kListPath);
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent.first().query.isEmpty());
        QCOMPARE(sent.first().body, QByteArray("{}"));
        QCOMPARE(shown(0).size(), 3);

        page->tabs()->setCurrentIndex(1);
        TRY_VERIFY(loaded(1));
        sent = backend().requestsTo("POST", kListPath);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().query.queryItemValue("type"), QStringLiteral("heart"));
        // queryItemValue() gives an empty string for a missing key as well, so the presence of the
        // key is checked on its own.
        QVERIFY(sent.last().query.hasQueryItem("keyword"));
        QCOMPARE(sent.last().query.queryItemValue("keyword"), QString());
        QCOMPARE(shownAccids(1), QStringList{"p_heart"});
    }

    void aFailedTabLoadsAgainALoadedOneNot()
    {
        openType("ai_user");
        // The fault strikes one request: the later load of the same tab succeeds without its being
        // taken back. It is set after openType(), when the first tab has already loaded.
        backend().injectFault("POST", kListPath, FakeReply::httpStatus(500));
        page->tabs()->setCurrentIndex(2);
        TRY_COMPARE(shown(2), QStringList{"加载失败，请重试"});
        QVERIFY(!page->loadedTabs().contains(2));
        const int before = listRequests();

        page->tabs()->setCurrentIndex(0);
        // Gives an unwanted request time to arrive, as its absence cannot be waited for directly.
        QTest::qWait(50);
        QCOMPARE(listRequests(), before);
        // The failed tab is not among loadedTabs(), so choosing it again sends one new request,
        // unlike the two choices after it, which send none.
        page->tabs()->setCurrentIndex(2);
        TRY_COMPARE(shownAccids(2), QStringList{"p_life"});
        QCOMPARE(listRequests(), before + 1);
        QVERIFY(page->loadedTabs().contains(2));
        page->tabs()->setCurrentIndex(0);
        page->tabs()->setCurrentIndex(2);
        QTest::qWait(50);
        QCOMPARE(listRequests(), before + 1);
    }

    void aFailedDictionaryLeavesOnlyAll()
    {
        // The 全部 tab needs no entry from the dictionary, so it is there even when that fails, and
        // its list loads as usual.
        backend().injectFault("GET", "/dic-data/list-by-dic-type/ai_user_type",
                              FakeReply::httpStatus(503));
        openType("ai_user");
        QCOMPARE(tabTitles(), QStringList{"全部"});
        QCOMPARE(shown(0).size(), 3);
    }

    void anEmptyListShowsTheTypesText()
    {
        // The only partner has no accid and is left out, so the list is empty although the answer
        // is not.
        backend().aiPartnerGroups = {{"g", QJsonArray{QJsonObject{{"nickName", "无号"}}}}};
        openType("ai_cece");
        QCOMPARE(shown(0), QStringList{"暂无测测伙伴"});
        QCOMPARE(model(0)->flags(model(0)->index(0, 0)), Qt::NoItemFlags);
    }

    void cardsCarryThePartner()
    {
        // There is neither a name nor an icon, so the letter falls back to "?"; of the five tags
        // three become pills and the other two are counted as "+2".
        backend().aiPartnerGroups = {
            {"g", QJsonArray{QJsonObject{{"accid", "x"}, {"tags", "a,b,c,d,e"}, {"sign", "签"}}}}};
        openType("ai_user");
        const QModelIndex card = model(0)->index(0, 0);
        QCOMPARE(card.data(AiPartnerCardDelegate::LetterRole).toString(), QStringLiteral("?"));
        QCOMPARE(card.data(AiPartnerCardDelegate::PillsRole).toStringList(),
                 (QStringList{"a", "b", "c"}));
        QCOMPARE(card.data(AiPartnerCardDelegate::MoreRole).toString(), QStringLiteral("+2"));
        QCOMPARE(card.data(AiPartnerCardDelegate::ColourRole).toString(),
                 QStringLiteral("#2B7FFF"));
        QCOMPARE(card.data(Qt::SizeHintRole).toSize(), QSize(260, 68));

        QSignalSpy clicked(page.get(), &AiPartnerPage::partnerClicked);
        QListView *list = page->listOf(0);
        // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not
        // to the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(card).center());
        QCOMPARE(clicked.size(), 1);
        // The missing name is passed on empty; the "?" is for the card alone.
        QCOMPARE(clicked.first(), (QVariantList{"x", QString(), "签"}));
    }

    void theNinthCardTakesTheFirstColour()
    {
        QJsonArray many;
        for (int i = 0; i < 9; ++i)
            many.append(partner(QStringLiteral("p%1").arg(i), QStringLiteral("n%1").arg(i), "t"));
        backend().aiPartnerGroups = {{"g", many}};
        openType("ai_user");
        // Colours go by row and come round after eight, so row 8 has the colour of row 0. Row 1
        // has to differ, so a palette of a single colour does not pass.
        QCOMPARE(model(0)->index(8, 0).data(AiPartnerCardDelegate::ColourRole).toString(),
                 model(0)->index(0, 0).data(AiPartnerCardDelegate::ColourRole).toString());
        QVERIFY(model(0)->index(1, 0).data(AiPartnerCardDelegate::ColourRole).toString() !=
                model(0)->index(0, 0).data(AiPartnerCardDelegate::ColourRole).toString());
    }

    void aReloadWithASetSeedRepeatsTheOrder()
    {
        QJsonArray many;
        for (int i = 0; i < 10; ++i)
            many.append(partner(QStringLiteral("p%1").arg(i), QStringLiteral("n%1").arg(i), "t"));
        backend().aiPartnerGroups = {{"g", many}};
        aipartners::setShuffleSeed(2024);
        openType("ai_user");
        const QStringList first = shownAccids(0);
        // The seed is set again before the second load, so that both shuffles start from the same
        // state; opening the same type again loads its list afresh.
        aipartners::setShuffleSeed(2024);
        openType("ai_user");
        QCOMPARE(shownAccids(0), first);

        // Builds the order without the page: the partners read from the same data, then one
        // shuffle from the same seed. The page must therefore keep this reading order and shuffle
        // once, or the accids differ.
        QList<aipartners::Partner> expected =
            aipartners::partnersFromData(backend().aiPartnerGroups);
        aipartners::setShuffleSeed(2024);
        aipartners::shuffle(expected);
        QStringList order;
        for (const aipartners::Partner &p : expected)
            order.append(p.accid);
        QCOMPARE(first, order);
    }

    void theServiceCopiesChangeOnlyWithAll()
    {
        NimService &service = live->service;
        service.aiPartnerNames = {{"old", "旧"}};
        service.aiPartnerAccids = {"old"};
        service.aiPartnerIcons = {{"old", "http://127.0.0.1:1/old.png"}};
        backend().injectFault("POST", kListPath, FakeReply::httpStatus(502));
        page->setAiPartnerType("ai_pro");
        TRY_COMPARE(shown(0), QStringList{"加载失败，请重试"});
        QCOMPARE(service.aiPartnerAccids, QSet<QString>{"old"});
        // After the failed load the old accids remain but the icons are already empty, so the
        // icons are not tied to the list of 全部 as the accids are.
        QVERIFY(service.aiPartnerIcons.isEmpty());

        page->tabs()->setCurrentIndex(1);
        TRY_COMPARE(shownAccids(1), QStringList{"p_law"});
        QCOMPARE(service.aiPartnerAccids, QSet<QString>{"old"});
        QCOMPARE(service.aiPartnerNames.value("old"), QStringLiteral("旧"));
        // The tab of a single type adds its icons to the service but leaves the names and accids
        // alone.
        QCOMPARE(service.aiPartnerIcons.value("p_law"), QStringLiteral("http://127.0.0.1:1/i.png"));

        // The load of this tab failed, so choosing it again repeats it, and its success replaces
        // the names and accids whole: "old" is gone.
        page->tabs()->setCurrentIndex(0);
        TRY_COMPARE(shown(0).size(), 3);
        QCOMPARE(service.aiPartnerAccids, (QSet<QString>{"p_heart", "p_life", "p_law"}));
        QCOMPARE(service.aiPartnerNames.value("p_law"), QStringLiteral("周律师"));
        QVERIFY(!service.aiPartnerNames.contains("old"));
    }
};

NUVARIN_TEST_MAIN(TestAiPartnerPage)
#include "tst_aipartnerpage.moc"
