/*
 * Pins down how text from a server is prepared for display and for the log. shown() only shortens,
 * name() also removes direction controls before it shortens, oneLine() cleans without shortening,
 * and logged() does both for a log line. The tables take their lengths from the constants of
 * servertext, so a changed limit does not need new expected values. Lengths count UTF-16 units,
 * which is why the cuts around an emoji have rows of their own.
 */
#include "core/ServerText.h"
#include "support/TestMain.h"

class TestServerText : public QObject
{
    Q_OBJECT

private slots:
    void shown_data()
    {
        const int max = servertext::kMaxShownChars;
        const QString ellipsis(servertext::kEllipsis);
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << QStringLiteral("账号已冻结") << QStringLiteral("账号已冻结");
        // Text of exactly the limit stays as it is. One unit more is cut to the limit and the
        // ellipsis is added on top, so a result can be longer than the limit.
        QTest::newRow("exactly the cut") << QString(max, 'a') << QString(max, 'a');
        QTest::newRow("one over") << QString(max + 1, 'a') << QString(max, 'a') + ellipsis;
        // Markup is not escaped, so whatever displays the result has to treat it as plain text.
        QTest::newRow("markup kept as characters")
            << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>");
        // "😀" is two UTF-16 units; a cut through it keeps neither half.
        const QString emoji = QStringLiteral("\U0001F600");
        // The emoji's first half is the last unit inside the limit and its second half the first
        // one outside. Both go, leaving max - 1 letters before the ellipsis.
        QTest::newRow("pair across the cut")
            << QString(max - 1, 'a') + emoji + QStringLiteral("tail")
            << QString(max - 1, 'a') + ellipsis;
        // Here max - 2 letters and the two units of the emoji fill the limit exactly, so the pair
        // stays whole and only "tail" is cut.
        QTest::newRow("pair before the cut")
            << QString(max - 2, 'a') + emoji + QStringLiteral("tail")
            << QString(max - 2, 'a') + emoji + ellipsis;
    }

    void shown()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(servertext::shown(text), expected);
    }

    void name_data()
    {
        const int max = servertext::kMaxNameChars;
        const QString ellipsis(servertext::kEllipsis);
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("小波") << QStringLiteral("小波");
        QTest::newRow("exactly the cut") << QString(max, 'a') << QString(max, 'a');
        QTest::newRow("one over") << QString(max + 1, 'a') << QString(max, 'a') + ellipsis;
        // The two are treated differently: the line break becomes a blank, the tab disappears.
        QTest::newRow("line break and tab")
            << QStringLiteral("Bo\nb\tby") << QStringLiteral("Bo bby");
        // U+202E would show the rest of the row right to left; the isolates likewise.
        QTest::newRow("right-to-left override")
            << QStringLiteral("abc\u202Egnp.exe") << QStringLiteral("abcgnp.exe");
        QTest::newRow("embeddings and isolates")
            << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069")
            << QStringLiteral("abcdefg");
        // Proves the order of the steps. Removing max controls first leaves max letters, which fit
        // without an ellipsis; cutting first would keep only controls and end up with no letters.
        QTest::newRow("dropped before the cut")
            << QString(max, QChar(0x202E)) + QString(max, 'a') << QString(max, 'a');
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("pair across the cut")
            << QString(max - 1, 'a') + emoji << QString(max - 1, 'a') + ellipsis;
        QTest::newRow("markup kept as characters")
            << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>");
    }

    void name()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(servertext::name(text), expected);
    }

    // Has no row for long text being cut, unlike the tables of the other functions: the subject
    // here is which characters vanish, which become blanks and which stay.
    void oneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("小波 Bo") << QStringLiteral("小波 Bo");
        // Shown as it stands, U+202E would make "a\u202Egnp.exe" read "aexe.png".
        QTest::newRow("right-to-left override")
            << QStringLiteral("a\u202Egnp.exe") << QStringLiteral("agnp.exe");
        QTest::newRow("directional marks")
            << QStringLiteral("\u200Ea\u200Fb") << QStringLiteral("ab");
        QTest::newRow("embeddings and isolates")
            << QStringLiteral("\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069")
            << QStringLiteral("abcdefg");
        // Builds control characters from their numbers because a hex escape takes in the hex
        // digits after it: "\x01b" would be the single character 0x1B, not 0x01 followed by "b".
        const auto c = [](char16_t u) { return QString(QChar(u)); };
        // The escape character goes but the printable "[0m" after it stays; without its escape it
        // is plain text to a terminal.
        QTest::newRow("C0 controls") << QStringLiteral("a") + c(0x01) + QStringLiteral("b\tc") +
                                            c(0x1B) + QStringLiteral("[0m") + c(0x7F)
                                     << QStringLiteral("abc[0m");
        QTest::newRow("C1 controls") << QStringLiteral("a") + c(0x80) + QStringLiteral("b") +
                                            c(0x9B) + QStringLiteral("c") + c(0x9F)
                                     << QStringLiteral("abc");
        // Eight kinds of break, each giving one blank; "\r\n" counts as one. U+0085 lies among the
        // C1 controls and the vertical tab and form feed among the C0 ones, so breaks must be
        // recognised before controls are dropped.
        QTest::newRow("line breaks as blanks")
            << QStringLiteral("a\nb\r\nc\rd\u2028e\u2029f") + c(0x85) + QStringLiteral("g\vh\fi")
            << QStringLiteral("a b c d e f g h i");
        QTest::newRow("blank lines stay one blank each")
            << QStringLiteral("a\n\nb") << QStringLiteral("a  b");
        // Family: man, ZWJ, woman, ZWJ, girl. The joiner holds the sequence together.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // The joiner U+200D directly precedes the dropped marks U+200E and U+200F; a range begun
        // one too early would split the family into three separate emoji.
        QTest::newRow("zero-width joiner kept") << family << family;
        QTest::newRow("markup kept as characters")
            << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>");
        QTest::newRow("empty") << QString() << QString();
    }

    void oneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(servertext::oneLine(text), expected);
    }

    // Text with a line break could otherwise add a line that looks like a genuine log entry.
    // Unlike in oneLine(), "\r\n" becomes two blanks here, and tab and escape become blanks
    // instead of vanishing.
    void loggedCannotForgeLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line breaks") << QStringLiteral("bad\n12:00:00.000 [DEBUG] [T1] fake\r\n")
                                     << QStringLiteral("bad 12:00:00.000 [DEBUG] [T1] fake  ");
        QTest::newRow("tab and escape")
            << QStringLiteral("a\tb\x1b[31m") << QStringLiteral("a b [31m");
        // Without a second argument the cut is the same as that of shown().
        QTest::newRow("long") << QString(1000, 'x')
                              << QString(servertext::kMaxShownChars, 'x') + servertext::kEllipsis;
    }

    void loggedCannotForgeLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(servertext::logged(text), expected);
    }

    // The second argument replaces the default limit: 1000 letters become 50 plus the ellipsis.
    // Text below the limit gets no ellipsis but still has its line break replaced.
    void loggedToAShorterCut()
    {
        QCOMPARE(servertext::logged(QString(1000, 'x'), 50),
                 QString(50, 'x') + servertext::kEllipsis);
        QCOMPARE(servertext::logged(QStringLiteral("a\nb"), 50), QStringLiteral("a b"));
    }
};

NUVARIN_TEST_MAIN(TestServerText)
#include "tst_servertext.moc"
