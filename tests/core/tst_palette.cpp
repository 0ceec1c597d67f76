#include "core/Palette.h"
#include "support/TestMain.h"

#include <QColor>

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

    // Colours that moved here from the screens that spelled them keep the values they had.
    void movedColoursKeepTheirValues()
    {
        QCOMPARE(QColor(palette::kShotDimming), QColor(0, 0, 0, 100));
        QCOMPARE(QColor(palette::kShotFrame), QColor(0, 120, 215));
        QCOMPARE(QColor(palette::kFailure), QColor(0xF5, 0x3F, 0x3F));
        QCOMPARE(QColor(palette::kAppBadge), QColor(0xF5, 0x3F, 0x3F));
        QCOMPARE(palette::sheet("$shotCancel $shotCancelHover $shotCancelPressed"),
                 QStringLiteral("#666666 #888888 #555555"));
        QCOMPARE(palette::sheet(palette::kDarkMenuSheet),
                 QStringLiteral(
                     "\n            QMenu { background-color: #1a1d26; border: 1px solid "
                     "rgba(255,255,255,0.1); border-radius: 8px; padding: 4px; }\n"
                     "            QMenu::item { color: #e8eaf0; font-size: 12px; padding: 8px "
                     "24px; border-radius: 4px; }\n"
                     "            QMenu::item:selected { background-color: "
                     "rgba(77,124,255,0.12); }\n"
                     "            QMenu::separator { height: 1px; background: "
                     "rgba(255,255,255,0.08); margin: 4px 8px; }\n        "));
    }

    void unknownNameStaysAndIsLogged()
    {
        QTest::ignoreMessage(QtWarningMsg, "[Palette] unknown colour name $acent");
        QCOMPARE(palette::sheet("color: $acent;"), QStringLiteral("color: $acent;"));
    }
};

NUVARIN_TEST_MAIN(TestPalette)
#include "tst_palette.moc"
