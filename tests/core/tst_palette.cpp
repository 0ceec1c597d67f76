#include "core/Palette.h"
#include "support/TestMain.h"

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void sheet_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("no names") << "QLabel { color: red; }"
                                  << "QLabel { color: red; }";
        QTest::newRow("one colour") << "color: $accent;"
                                    << "color: #4d7cff;";
        QTest::newRow("hover before plain name") << "a: $accentHover; b: $accent"
                                                 << "a: #3b5bff; b: #4d7cff";
        QTest::newRow("rgba value") << "border: 1px solid $separator;"
                                    << "border: 1px solid rgba(255,255,255,0.06);";
        QTest::newRow("radius") << "border-radius: $radiusField;"
                                << "border-radius: 12px;";
        QTest::newRow("font") << "font-family: '$font';"
                              << "font-family: 'Microsoft YaHei';";
        QTest::newRow("card shares the white") << "$card/$onAccent"
                                               << "#ffffff/#ffffff";
    }

    void sheet()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(palette::sheet(in.toUtf8().constData()), out);
    }

    void unknownNameStaysAndIsLogged()
    {
        QTest::ignoreMessage(QtWarningMsg, "[Palette] unknown colour name $acent");
        QCOMPARE(palette::sheet("color: $acent;"), QStringLiteral("color: $acent;"));
    }
};

NUVARIN_TEST_MAIN(TestPalette)
#include "tst_palette.moc"
