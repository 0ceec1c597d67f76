/*
 * Feeds single tile tags to discoverapps::appFor and compares the returned App with a table of
 * expected values. The first table covers the action and its notice, both for tags that open
 * something and for tags answered with a notice only. The second covers the three tags that share
 * the AiPartners action and differ in partnerType. No window is created, so a failing row points
 * at the mapping and not at the page that uses it.
 */
#include "discover/DiscoverApps.h"
#include "support/TestMain.h"

using discoverapps::Action;

// Lets Action be the type of a test data column, which is stored and fetched by its metatype.
Q_DECLARE_METATYPE(discoverapps::Action)

namespace {

const QString kElsewhere = QStringLiteral("该功能 PC 端开发中，请先在手机端使用");

} // namespace

// What each Discover tile opens, by its tag.
class TestDiscoverApps : public QObject
{
    Q_OBJECT

private slots:
    void appForTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("notice");

        // The empty notice is an expectation too: a tag that opens a page must come back without a
        // text.
        QTest::newRow("1 memo") << 1 << Action::Memo << QString();
        QTest::newRow("3 calendar") << 3 << Action::Calendar << QString();
        QTest::newRow("5 Tuppo") << 5 << Action::Assistant << QString();
        QTest::newRow("13 ranking") << 13 << Action::Ranking << QString();
        QTest::newRow("19 LAN rooms") << 19 << Action::LanRoom << QString();
        QTest::newRow("20 AI circle") << 20 << Action::AiCircle << QString();
        QTest::newRow("0 diary") << 0 << Action::Diary << QString();
        QTest::newRow("8 wish, behind the real-name check")
            << 8 << Action::RealNameNotice << QStringLiteral("心愿 PC 端开发中，请先在手机端使用");
        // Tiles of apps this client does not have, and tags no tile carries.
        for (int tag : {6, 9, 16, 17, 18, 4, 7, 10, 11, 12, -1, 21, 1000})
            QTest::addRow("%d elsewhere", tag) << tag << Action::Notice << kElsewhere;
    }
    void appForTag()
    {
        QFETCH(int, tag);
        const discoverapps::App app = discoverapps::appFor(tag);
        // QTEST looks up the expected value in the named column itself, so only the tag is fetched
        // above.
        QTEST(app.action, "action");
        QTEST(app.notice, "notice");
    }

    void aiPartnerTiles_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("type");
        QTest::newRow("2 聊聊") << 2 << "ai_user";
        QTest::newRow("14 测测") << 14 << "ai_cece";
        QTest::newRow("15 咨询") << 15 << "ai_pro";
    }
    void aiPartnerTiles()
    {
        QFETCH(int, tag);
        const discoverapps::App app = discoverapps::appFor(tag);
        // The action is the same for all rows and so has no column; tag 14, for instance, must
        // give AiPartners with "ai_cece".
        QCOMPARE(app.action, Action::AiPartners);
        QTEST(app.partnerType, "type");
        QVERIFY(app.notice.isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestDiscoverApps)
#include "tst_discoverapps.moc"
