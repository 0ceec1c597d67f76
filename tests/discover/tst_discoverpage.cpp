// The Discover page built alone: my apps as stored, the click routing of the tiles in and out of
// edit mode, the edit switch, the LAN-room tile's red dot and the monitor mode that feeds it, and
// a screenshot with the design's colours.
#include "app/NimService.h"
#include "core/TurnBudget.h"
#include "discover/CalendarStore.h"
#include "discover/DiscoverRules.h"
#include "discover/DiscoverWidget.h"
#include "discover/WeatherService.h"
#include "support/LanRoomFixture.h"
#include "support/MdnsBus.h"
#include "support/PieceClock.h"
#include "support/Screenshot.h"
#include "support/StepsPerTurn.h"
#include "support/TestMain.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {

// The setting holds the tags as one comma-separated string, such as "3,1,2", in the order of the
// tiles.
const char *const kTagsKey = "discovery/my_app_tags";
// Click points in a tile's own coordinates: its body, then the corner of the remove badge on my
// apps and the corner of the add badge on recommended tiles.
const QPoint kBody(31, 30);
const QPoint kRemoveBadge(14, 7);
const QPoint kAddBadge(48, 7);

// The widgets of a grid in their places' order.
QList<QWidget *> gridWidgets(QWidget *grid)
{
    QList<QWidget *> widgets;
    auto *layout = qobject_cast<QGridLayout *>(grid->layout());
    // A grid without a QGridLayout gives a null layout, which ends the loop at once and returns an
    // empty list.
    for (int i = 0; layout && i < layout->count(); ++i)
        widgets.append(layout->itemAt(i)->widget());
    return widgets;
}

// Reads the tags back from the object names: "appCell_19" is split at the underscore and gives 19.
// Widgets with other names are passed over.
QList<int> tileTags(QWidget *grid)
{
    QList<int> tags;
    for (QWidget *tile : gridWidgets(grid)) {
        if (tile->objectName().startsWith(QLatin1String("appCell_")))
            tags.append(tile->objectName().section(QLatin1Char('_'), 1).toInt());
    }
    return tags;
}

// Returns null when the grid has no tile for the tag. Look a tile up again after a change, since
// the cards may be rebuilt and old pointers with them.
QWidget *tileIn(QWidget *grid, int tag)
{
    for (QWidget *tile : gridWidgets(grid)) {
        if (tile->objectName() == QStringLiteral("appCell_%1").arg(tag))
            return tile;
    }
    return nullptr;
}

// An empty string means that the tile has no badge label, which is how the tests recognise tiles
// outside edit mode.
QString badgeOf(QWidget *tile)
{
    auto *badge = tile->findChild<QLabel *>(QStringLiteral("appBadge"));
    return badge ? badge->text() : QString();
}

bool dotShown(QWidget *tile)
{
    auto *dot = tile ? tile->findChild<QLabel *>(QStringLiteral("intranetDot")) : nullptr;
    // isHidden reads the label's own state, so the result does not depend on whether its parents
    // are on screen. A null tile or a tile without the label counts as no dot.
    return dot && !dot->isHidden();
}

// Collects every toast label that still exists under the window, so several toasts in a row can be
// counted.
QStringList toastTexts(QWidget *window)
{
    QStringList texts;
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("ToastLabel")))
        texts.append(label->text());
    return texts;
}

} // namespace

// Each data row gets a new service, two new stores and an empty my-apps setting from init. The
// test then writes the setting it needs and calls openPage, in that order, because the page takes
// its tags from the setting.
class TestDiscoverPage : public QObject
{
    Q_OBJECT

private:
    // The bus and the clock are handed to the LAN service, so they are declared before it and are
    // destroyed after it.
    MdnsBus bus;
    testsupport::ManualClock lanClock;
    std::unique_ptr<IntranetService> intranet;
    std::unique_ptr<CalendarStore> store;
    std::unique_ptr<WeatherService> weather;
    // Holds plain pointers to the three objects above and therefore has to be destroyed before
    // them.
    std::unique_ptr<DiscoverWidget> page;

    QWidget *myGrid() const { return page->findChild<QWidget *>(QStringLiteral("myGrid")); }
    QWidget *poolGrid() const { return page->findChild<QWidget *>(QStringLiteral("poolGrid")); }
    QPushButton *editButton() const
    {
        return page->findChild<QPushButton *>(QStringLiteral("editButton"));
    }

    void openPage()
    {
        page = std::make_unique<DiscoverWidget>(store.get(), weather.get(), intranet.get());
        page->resize(320, 900);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // Being exposed is not enough: tiles are built in slices, and a lookup before the last
        // slice could find nothing.
        TRY_VERIFY(page->isBuilt());
    }

    void setEditMode(bool on)
    {
        // The button is a toggle, so it is clicked only when the mode differs; an unconditional
        // click could switch it the wrong way.
        if (page->editMode() != on)
            QTest::mouseClick(editButton(), Qt::LeftButton);
        QCOMPARE(page->editMode(), on);
    }

private slots:
    void init()
    {
        // Leaves the key absent, not empty. The two differ: an absent key yields the default apps,
        // an empty string yields none.
        QSettings().remove(QLatin1String(kTagsKey));
        intranet = testsupport::lanService(bus, lanClock, QStringLiteral("me"));
        store = std::make_unique<CalendarStore>(NimService::instance()->session(),
                                                NimService::instance()->backend());
        weather = std::make_unique<WeatherService>(NimService::instance()->session(),
                                                   NimService::instance()->backend());
    }

    void cleanup()
    {
        // The page goes first because it uses the other three; they follow in the reverse order of
        // their creation.
        page.reset();
        weather.reset();
        store.reset();
        intranet.reset();
    }

    void loadMyAppTags_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no value at all
        QTest::addColumn<QList<int>>("tags");
        // With no stored value the defaults apply, which fills all four places.
        QTest::newRow("no value") << QVariant() << QList<int>{3, 1, 2, 20};
        // An empty string is a stored choice of no apps and must not bring the defaults back.
        QTest::newRow("empty") << QVariant("") << QList<int>{};
        QTest::newRow("separators only") << QVariant(" , ,, ") << QList<int>{};
        // 99 is unknown, the second 3 is a repeat and x is no number, so of "99, 3,3,x,1" only 3
        // and 1 remain, in stored order. The space before the first 3 does no harm.
        QTest::newRow("unknown, repeated, not a number")
            << QVariant("99, 3,3,x,1") << QList<int>{3, 1};
        // Tag 14 is read as 20.
        QTest::newRow("retired 14") << QVariant("14") << QList<int>{20};
        // After 14 has become 20 the list would hold 20 twice, so repeats must be dropped after
        // the replacement.
        QTest::newRow("14 beside 20") << QVariant("14,20") << QList<int>{20};
        // Only the first four are kept; 15, the fifth, is cut off.
        QTest::newRow("five tags") << QVariant("13,9,8,2,15") << QList<int>{13, 9, 8, 2};
    }
    void loadMyAppTags()
    {
        QFETCH(QVariant, stored);
        QFETCH(QList<int>, tags);
        // For the invalid variant nothing is written, so that row really runs with an absent key.
        if (stored.isValid())
            QSettings().setValue(QLatin1String(kTagsKey), stored);
        // The stored value is read once without a page, then the same list must show in the page's
        // state and in the tiles of its grid.
        QCOMPARE(DiscoverWidget::loadMyAppTags(), tags);
        openPage();
        QCOMPARE(page->myAppTags(), tags);
        QCOMPARE(tileTags(myGrid()), tags);
        int placeholders = 0;
        for (QLabel *label : myGrid()->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("待添加"))
                ++placeholders;
        }
        // An empty list shows four placeholders; as soon as there is one app there are none, so
        // {3, 1} gives 0 and not 2.
        QCOMPARE(placeholders, tags.isEmpty() ? 4 : 0);
        // Loading writes nothing back.
        QCOMPARE(QSettings().value(QLatin1String(kTagsKey)), stored);
    }

    void clickRouting_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("mine"); // the my-apps card, else the recommended one
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QList<int>>("activated");
        QTest::addColumn<QList<int>>("tagsAfter");
        // Three apps leave one place free, so the rows that add an app are not stopped by the
        // limit of four.
        const QList<int> start{3, 1, 2};
        // Outside edit mode a click anywhere on a tile opens the app, the badge corner included,
        // and the stored apps stay as they are.
        QTest::newRow("off, my body") << false << true << kBody << 1 << QList<int>{1} << start;
        QTest::newRow("off, my tile's badge corner")
            << false << true << kRemoveBadge << 1 << QList<int>{1} << start;
        QTest::newRow("off, recommended body")
            << false << false << kBody << 13 << QList<int>{13} << start;
        QTest::newRow("off, recommended badge corner")
            << false << false << kAddBadge << 13 << QList<int>{13} << start;
        // In edit mode the whole tile acts like its badge, and nothing is activated.
        QTest::newRow("on, my body removes")
            << true << true << kBody << 1 << QList<int>{} << QList<int>{3, 2};
        QTest::newRow("on, my badge removes")
            << true << true << kRemoveBadge << 1 << QList<int>{} << QList<int>{3, 2};
        // An added app goes to the end: 3, 1, 2 becomes 3, 1, 2, 13.
        QTest::newRow("on, recommended body adds")
            << true << false << kBody << 13 << QList<int>{} << QList<int>{3, 1, 2, 13};
        QTest::newRow("on, recommended + adds")
            << true << false << kAddBadge << 13 << QList<int>{} << QList<int>{3, 1, 2, 13};
        // Tag 2 is among my apps already, so its recommended tile carries the ✓ and a click takes
        // it out instead of adding it twice.
        QTest::newRow("on, recommended ✓ body removes")
            << true << false << kBody << 2 << QList<int>{} << QList<int>{3, 1};
        QTest::newRow("on, recommended ✓ removes")
            << true << false << kAddBadge << 2 << QList<int>{} << QList<int>{3, 1};
    }
    void clickRouting()
    {
        QFETCH(bool, edit);
        QFETCH(bool, mine);
        QFETCH(QPoint, at);
        QFETCH(int, tag);
        QFETCH(QList<int>, tagsAfter);
        // Must be stored before openPage, since the page loads its tags from here.
        QSettings().setValue(QLatin1String(kTagsKey), QStringLiteral("3,1,2"));
        openPage();
        setEditMode(edit);
        QSignalSpy activated(page.get(), &DiscoverWidget::appActivated);
        // Watched to prove that a click on a tile is not also taken as a click on a date.
        QSignalSpy dates(page.get(), &DiscoverWidget::scheduleDateRequested);
        QWidget *tile = tileIn(mine ? myGrid() : poolGrid(), tag);
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton, {}, at);
        QList<int> tags;
        for (const QList<QVariant> &args : std::as_const(activated))
            tags.append(args.at(0).toInt());
        QTEST(tags, "activated");
        QVERIFY(dates.isEmpty());
        QCOMPARE(page->myAppTags(), tagsAfter);
        QCOMPARE(tileTags(myGrid()), tagsAfter);
        QStringList stored;
        for (const int t : tagsAfter)
            stored.append(QString::number(t));
        // The setting has to match the page after each click, so an edit is saved at once and not
        // when edit mode ends.
        QCOMPARE(QSettings().value(QLatin1String(kTagsKey)).toString(), stored.join(','));
        // A release outside the tile does nothing.
        QTest::mouseRelease(tileIn(poolGrid(), 9), Qt::LeftButton, {}, QPoint(70, 30));
        QCOMPARE(page->myAppTags(), tagsAfter);
        // The earlier count still stands, so the stray release activated nothing.
        QCOMPARE(activated.size(), tags.size());
    }

    void fifthAppShowsToast()
    {
        // init left the key absent, so the page starts with the four default apps and has no free
        // place.
        openPage();
        setEditMode(true);
        for (const QPoint &at : {kBody, kAddBadge}) {
            QTest::mouseClick(tileIn(poolGrid(), 13), Qt::LeftButton, {}, at);
            QCOMPARE(page->myAppTags(), (QList<int>{3, 1, 2, 20}));
            // The key is still absent: a refused app must not cause the default list to be
            // written.
            QVERIFY(!QSettings().contains(QLatin1String(kTagsKey)));
        }
        // Each of the two clicks, on the body and on the badge, must bring its own toast.
        QCOMPARE(toastTexts(page.get()),
                 QStringList(2, QStringLiteral("我的应用最多放 4 个，先移出一个")));
        QCOMPARE(badgeOf(tileIn(poolGrid(), 13)), QStringLiteral("+"));
    }

    void editSwitchAndBadges()
    {
        // Two stored apps give the badge counts below: of 16 recommended tiles, 2 carry ✓ and 14
        // carry +.
        QSettings().setValue(QLatin1String(kTagsKey), QStringLiteral("3,19"));
        openPage();
        QCOMPARE(editButton()->text(), QStringLiteral("编辑"));
        // Outside edit mode the badge labels do not exist at all; they are not merely hidden.
        QVERIFY(page->findChildren<QLabel *>(QStringLiteral("appBadge")).isEmpty());
        setEditMode(true);
        QCOMPARE(editButton()->text(), QStringLiteral("完成"));
        // U+2212 is the minus sign, a different character from the hyphen on the keyboard.
        for (QWidget *tile : gridWidgets(myGrid()))
            QCOMPARE(badgeOf(tile), QString(QChar(0x2212)));
        QStringList pool;
        for (QWidget *tile : gridWidgets(poolGrid()))
            pool.append(badgeOf(tile));
        QCOMPARE(pool.size(), 16);
        QCOMPARE(pool.count(QString(QChar(0x2713))), 2);
        QCOMPARE(pool.count(QStringLiteral("+")), 14);
        QCOMPARE(badgeOf(tileIn(poolGrid(), 3)), QString(QChar(0x2713)));
        QCOMPARE(badgeOf(tileIn(poolGrid(), 19)), QString(QChar(0x2713)));
        setEditMode(false);
        QCOMPARE(editButton()->text(), QStringLiteral("编辑"));
        for (QWidget *grid : {myGrid(), poolGrid()}) {
            for (QWidget *tile : gridWidgets(grid))
                QCOMPARE(badgeOf(tile), QString());
        }
        // A new page starts outside edit mode.
        setEditMode(true);
        // Created while the first page is still in edit mode, so the mode must belong to one page
        // and not be shared or stored.
        DiscoverWidget second(store.get(), weather.get(), intranet.get());
        QVERIFY(!second.editMode());
        QCOMPARE(second.findChild<QPushButton *>(QStringLiteral("editButton"))->text(),
                 QStringLiteral("编辑"));
    }

    // The dot follows the monitor's count on every LAN-room tile, and comes back on rebuilt ones.
    void redDotFollowsMonitor()
    {
        QSettings().setValue(QLatin1String(kTagsKey), QStringLiteral("19,3"));
        openPage();
        QVERIFY(!dotShown(tileIn(myGrid(), 19)));
        // The test sends the service's signal itself, so no real peers are needed to change the
        // count.
        emit intranet->monitorPeerCountChanged(2);
        QVERIFY(dotShown(tileIn(myGrid(), 19)));
        QVERIFY(dotShown(tileIn(poolGrid(), 19)));
        // The other tiles must stay without a dot; the count concerns tag 19 only.
        QVERIFY(!dotShown(tileIn(poolGrid(), 3)));
        setEditMode(true); // both cards rebuilt
        // These are new tiles, and no signal has come since they were made, so the page must
        // remember the last count.
        QVERIFY(dotShown(tileIn(myGrid(), 19)));
        QVERIFY(dotShown(tileIn(poolGrid(), 19)));
        emit intranet->monitorPeerCountChanged(0);
        QVERIFY(!dotShown(tileIn(myGrid(), 19)));
        QVERIFY(!dotShown(tileIn(poolGrid(), 19)));
        emit intranet->monitorPeerCountChanged(-1);
        // A negative count is treated like zero and must not switch the dot on.
        QVERIFY(!dotShown(tileIn(poolGrid(), 19)));
        // Removed from my apps: the dot lives on in the recommended card.
        emit intranet->monitorPeerCountChanged(1);
        // Edit mode is still on from above, so this click removes the tile and leaves only tag 3.
        QTest::mouseClick(tileIn(myGrid(), 19), Qt::LeftButton, {}, kRemoveBadge);
        QCOMPARE(page->myAppTags(), QList<int>{3});
        QVERIFY(dotShown(tileIn(poolGrid(), 19)));
    }

    // Monitor mode runs exactly while the page is visible.
    void monitorWhileVisible()
    {
        openPage();
        // Binding on the bus shows that the monitor runs: one binding while the page is visible,
        // none while it is hidden.
        QCOMPARE(bus.boundCount(intranet.get()), 1);
        page->hide();
        QCOMPARE(bus.boundCount(intranet.get()), 0);
        page->show();
        QCOMPARE(bus.boundCount(intranet.get()), 1);
        page.reset();
        // The service belongs to the test and outlives the page, so it can still be called here.
        intranet->stopMonitor();
    }

    // The first show builds the tiles in slices of the turn's budget, every turn at least one,
    // and ends with every tile in its card, in order, the page looking as one built at once.
    void firstShowIsBuiltInSlices()
    {
        // The slice ends once its budget is used up, and one piece beyond it is allowed. The piece
        // counts are compared with kTurnMs directly, which takes one piece as one millisecond of
        // the fake clock.
        constexpr qint64 kMostATurn = TurnSlice::kTurnMs + 1;
        QSettings().setValue(QLatin1String(kTagsKey), QStringLiteral("3,1,19,20"));
        testsupport::FakeTurnClock clock;
        // Only widgets named like tiles count as pieces, so labels and cards do not change the
        // totals.
        testsupport::PieceClock built(clock, QStringLiteral("^appCell_"));
        page = std::make_unique<DiscoverWidget>(store.get(), weather.get(), intranet.get());
        page->resize(300, 720);
        // The constructor builds no tiles; the work begins with show.
        QVERIFY(built.pieces().isEmpty());
        testsupport::StepsPerTurn piecesPerTurn(clock);
        page->show();
        // Taken right after show returns, with no event loop in between, so it counts the tiles
        // that show built itself.
        const qsizetype firstTurn = built.pieces().size();
        QVERIFY2(firstTurn >= TurnSlice::kTurnMs && firstTurn <= kMostATurn,
                 qPrintable(QString::number(firstTurn)));
        // The first slice must leave work over, or the later slices would not be tested.
        QVERIFY(!page->isBuilt());
        TRY_VERIFY(page->isBuilt());
        // The expected order is my apps first, then the whole app table. Tags 3, 1, 19 and 20
        // occur twice, once for each card.
        QStringList inOrder;
        for (int tag : {3, 1, 19, 20})
            inOrder << QStringLiteral("appCell_%1").arg(tag);
        for (const discoverrules::AppInfo &app : discoverrules::appTable())
            inOrder << QStringLiteral("appCell_%1").arg(app.tag);
        // Comparing the full list finds tiles that are missing, built twice or built out of turn.
        QCOMPARE(built.pieces(), inOrder);
        QCOMPARE(tileTags(myGrid()), (QList<int>{3, 1, 19, 20}));
        QCOMPARE(tileTags(poolGrid()).size(), discoverrules::appTable().size());
        // Covers the later turns too; the check above looked at the first one only.
        QVERIFY2(piecesPerTurn.most() <= kMostATurn,
                 qPrintable(QString::number(piecesPerTurn.most())));
        // Posted events are worked off first, so that the picture shows the finished layout.
        testsupport::settlePosted();
        const QImage shot = testsupport::saveScreenshot(page.get(), "discover-built-in-slices");
        QVERIFY(!shot.isNull());
        // The last entry of the table is built last, so its being visible shows that the final
        // slice reached the screen.
        QWidget *last = tileIn(poolGrid(), discoverrules::appTable().constLast().tag);
        QVERIFY(last->isVisible());
        // Sampled 4 pixels inside the left edge at half height, where the card's own background
        // shows beside the tiles.
        QCOMPARE(testsupport::colorAt(shot, page.get(), poolGrid()->parentWidget(), 4,
                                      poolGrid()->parentWidget()->height() / 2),
                 QColor("#1a1d24"));
    }

    void screenshot_data()
    {
        QTest::addColumn<bool>("edit");
        // The row names also serve as the names of the saved screenshots.
        QTest::newRow("discover") << false;
        QTest::newRow("discover-edit") << true;
    }
    void screenshot()
    {
        QFETCH(bool, edit);
        QSettings().setValue(QLatin1String(kTagsKey), QStringLiteral("3,1,19,20"));
        openPage();
        page->resize(300, 720);
        setEditMode(edit);
        // A count of one switches the dot on, so that its colour can be sampled below.
        emit intranet->monitorPeerCountChanged(1);
        QCoreApplication::processEvents();
        const QImage shot = testsupport::saveScreenshot(page.get(), QTest::currentDataTag());
        QVERIFY(!shot.isNull());
        using testsupport::colorAt;
        QWidget *weekCard = page->findChild<QWidget *>(QStringLiteral("weekCard"));
        QWidget *myCard = page->findChild<QWidget *>(QStringLiteral("myCard"));
        QCOMPARE(colorAt(shot, page.get(), page.get(), 3, 3), QColor("#13151b"));
        QCOMPARE(colorAt(shot, page.get(), weekCard, 4, weekCard->height() / 2), QColor("#1a1d24"));
        QCOMPARE(colorAt(shot, page.get(), myCard, 4, myCard->height() / 2), QColor("#1a1d24"));
        // The strip's third day number is the one expected to carry the highlight for today.
        QWidget *today = page->findChildren<QLabel *>(QStringLiteral("dayNumber")).at(2);
        QCOMPARE(colorAt(shot, page.get(), today, 12, 3), QColor("#4d7cff"));
        QWidget *lan = tileIn(myGrid(), 19);
        auto *dot = lan->findChild<QLabel *>(QStringLiteral("intranetDot"));
        QCOMPARE(colorAt(shot, page.get(), dot, 5, 5), QColor("#FF3B30"));
        // The remaining checks sample badges, which exist only in edit mode.
        if (!edit)
            return;
        // Samples near the badge's upper edge, so that the background is read and not the sign in
        // the middle.
        auto badgeColour = [&](QWidget *tile) {
            auto *badge = tile->findChild<QLabel *>(QStringLiteral("appBadge"));
            return colorAt(shot, page.get(), badge, 9, 2);
        };
        // One tile for each badge: tag 1 in my apps has the remove badge, 13 is not among my apps
        // and has +, and 3 is among them and has ✓ in the recommended card.
        QCOMPARE(badgeColour(tileIn(myGrid(), 1)), QColor("#EF4444"));
        QCOMPARE(badgeColour(tileIn(poolGrid(), 13)), QColor("#3B82F6"));
        QCOMPARE(badgeColour(tileIn(poolGrid(), 3)), QColor("#22C55E"));
    }
};

NUVARIN_TEST_MAIN(TestDiscoverPage)
#include "tst_discoverpage.moc"
