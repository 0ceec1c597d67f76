/*
 * Checks how the palette turns style sheets written with $names into finished ones, and that the
 * names form one registry without clashes. The sheet rows feed text through the substitution and
 * compare the whole result. The feature tables, gathered from five headers, supply one row per
 * colour, whose sheet name is derived from its constant. The remaining tests look at the registry
 * itself: each name is listed once, a second registration is refused without changing the first,
 * and an unknown name is left in place with a warning.
 */
#include "account/AccountStyle.h"
#include "ai/AiStyle.h"
#include "calls/CallStyles.h"
#include "core/Palette.h"
#include "discover/CalendarStyle.h"
#include "discover/RankingStyle.h"
#include "support/TestMain.h"

#include <QColor>
#include <QSet>

namespace {

// A view of one feature's array: pointer and count only, nothing copied, so the array has to
// outlive it. It lets arrays of different lengths share one list.
struct FeatureTable
{
    const char *feature;
    const palette::ColourName *first;
    std::size_t count;
};

// Taking the array by reference lets the compiler supply N, so a table that grows is covered to
// its end without a count kept by hand.
template<std::size_t N>
FeatureTable table(const char *feature, const palette::ColourName (&names)[N])
{
    return {feature, names, N};
}

// A feature's colours are tested only if its table is listed here. Its registration flag is
// checked separately in everyNameOnce, so a new feature needs a line in both places.
const FeatureTable kFeatureTables[] = {
    table("AI", palette::kAiColourNames),
    table("ranking", palette::kRankingColourNames),
    table("calendar", palette::kCalendarColourNames),
    table("calls", palette::kCallColourNames),
    table("account", palette::kAccountColourNames),
};

} // namespace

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
        // The longest run of letters is the name. Replacing $accent first would leave its colour
        // followed by "Hover".
        QTest::newRow("hover before plain name")
            << "a: $accentHover; b: $accent"
            << "a: " + QLatin1String(palette::kAccentHover) + "; b: " + accent;
        QTest::newRow("text and muted text")
            << "$text $textMuted"
            << QLatin1String(palette::kText) + " " + QLatin1String(palette::kTextMuted);
        // The radius is a plain number in the palette, and the substitution adds the "px".
        QTest::newRow("radius") << "border-radius: $radiusField;"
                                << "border-radius: " + QString::number(palette::kRadiusField) +
                                       "px;";
        QTest::newRow("font") << "font-family: '$font';"
                              << "font-family: '" + QLatin1String(palette::kFontFamily) + "';";
        QTest::newRow("card shares the white")
            << "$card/$onAccent"
            << QLatin1String(palette::kOnAccent) + "/" + QLatin1String(palette::kOnAccent);
        QTest::newRow("dollar without a name") << "a: $; b: $1 $-x"
                                               << "a: $; b: $1 $-x";
        // The first dollar has no letter after it and stays; the second starts the name.
        QTest::newRow("dollar right before a name") << "$$accent"
                                                    << "$" + accent;
        // Digits and hyphens are not part of a name, so both stay behind the colour as they are.
        QTest::newRow("name ends at a non-letter")
            << "$accent2 $accent-x" << accent + "2 " + accent + "-x";
        // Only ASCII letters count. The é is more than one byte in UTF-8, and those bytes have to
        // come through whole.
        QTest::newRow("non-ASCII letter ends the name") << "$accenté" << accent + "é";
        QTest::newRow("names back to back")
            << "$accent$text" << accent + QLatin1String(palette::kText);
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
        // The fourth value is alpha out of 255, so this black is about 39 percent opaque.
        QCOMPARE(QColor(palette::kShotDimming), QColor(0, 0, 0, 100));
        QCOMPARE(QColor(palette::kShotFrame), QColor(0, 120, 215));
        QCOMPARE(QColor(palette::kFailure), QColor(0xF5, 0x3F, 0x3F));
        QCOMPARE(QColor(palette::kAppBadge), QColor(0xF5, 0x3F, 0x3F));
        QCOMPARE(palette::sheet("$shotCancel $shotCancelHover $shotCancelPressed"),
                 QStringLiteral("#666666 #888888 #555555"));
        // The whole string is compared, so the line breaks and indentation count as much as the
        // colours.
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

    void featureColoursResolve_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        for (const FeatureTable &feature : kFeatureTables) {
            for (std::size_t i = 0; i < feature.count; ++i) {
                const palette::ColourName &entry = feature.first[i];
                // Turns the constant into its sheet name: "kRankGold" loses the k and then gets a
                // small first letter, "rankGold". An entry needs at least one character after the
                // k, or there is no first letter to change.
                QString name = QString::fromLatin1(entry.constant).mid(1);
                name[0] = name.at(0).toLower();
                QTest::addRow("%s %s", feature.feature, entry.constant)
                    << name << QString::fromLatin1(entry.value);
            }
        }
    }

    // Every colour a feature keeps beside its pages reaches the style sheets under its name,
    // with the value its constant has.
    void featureColoursResolve()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QCOMPARE(palette::sheet(("x: $" + name + ";").toLatin1().constData()), "x: " + value + ";");
        // The substitution only pastes text, so a mistyped value would pass the line above.
        // Parsing it shows that it is a colour as well.
        QVERIFY(palette::colour(value.toLatin1().constData()).isValid());
    }

    // One name, one colour: no feature takes a shared name or another feature's.
    void everyNameOnce()
    {
        const QStringList names = palette::colourNames();
        QSet<QString> seen;
        for (const QString &name : names) {
            QVERIFY2(!seen.contains(name), qPrintable(name));
            seen.insert(name);
        }
        // One name from the shared palette and two from features: an empty or partial list would
        // have no duplicates either, and would pass the loop.
        QVERIFY(seen.contains(QStringLiteral("accent")));
        QVERIFY(seen.contains(QStringLiteral("rankGold")));
        QVERIFY(seen.contains(QStringLiteral("callHangup")));
        // Each feature's table went in whole: none of its names was taken before.
        QVERIFY(palette::kAiColoursRegistered);
        QVERIFY(palette::kRankingColoursRegistered);
        QVERIFY(palette::kCalendarColoursRegistered);
        QVERIFY(palette::kCallColoursRegistered);
        QVERIFY(palette::kAccountColoursRegistered);
    }

    // A name registered again keeps its first colour and is told.
    void secondRegistrationRefused()
    {
        static const palette::ColourName again[] = {{"kRankGold", "#000000"}};
        // The expected warning has to be announced before the call. The test also fails if it
        // never arrives, so this line checks the message too.
        QTest::ignoreMessage(QtWarningMsg, "[Palette] colour name registered twice: rankGold");
        QVERIFY(!palette::registerColours(again));
        // The refused entry was black; the constant's own colour must still come out, and the name
        // must not be listed twice.
        QCOMPARE(palette::sheet("$rankGold"), QLatin1String(palette::kRankGold));
        QCOMPARE(palette::colourNames().count(QStringLiteral("rankGold")), 1);
    }

    // A misspelt name stays readable in the sheet instead of vanishing, and the warning names it
    // with its dollar.
    void unknownNameStaysAndIsLogged()
    {
        QTest::ignoreMessage(QtWarningMsg, "[Palette] unknown colour name $acent");
        QCOMPARE(palette::sheet("color: $acent;"), QStringLiteral("color: $acent;"));
    }
};

NUVARIN_TEST_MAIN(TestPalette)
#include "tst_palette.moc"
