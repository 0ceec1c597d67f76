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
        const QString accent = QLatin1String(palette::kAccent);
        QTest::newRow("no names") << "QLabel { color: red; }"
                                  << "QLabel { color: red; }";
        QTest::newRow("one colour") << "color: $accent;"
                                    << "color: " + accent + ";";
        QTest::newRow("hover before plain name")
            << "a: $accentHover; b: $accent"
            << "a: " + QLatin1String(palette::kAccentHover) + "; b: " + accent;
        QTest::newRow("text and muted text")
            << "$text $textMuted"
            << QLatin1String(palette::kText) + " " + QLatin1String(palette::kTextMuted);
        QTest::newRow("radius") << "border-radius: $radiusField;"
                                << "border-radius: " + QString::number(palette::kRadiusField) +
                                       "px;";
        QTest::newRow("font") << "font-family: '$font';"
                              << "font-family: '" + QLatin1String(palette::kFontFamily) + "';";
        QTest::newRow("card shares the white")
            << "$card/$onAccent"
            << QLatin1String(palette::kOnAccent) + "/" + QLatin1String(palette::kOnAccent);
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
