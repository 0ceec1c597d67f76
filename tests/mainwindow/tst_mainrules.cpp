/*
 * Calls the rule functions of mainrules and the icon maker makeAppIconFrom directly and compares
 * what they return, with no window, sign-in or server. The table tests come in pairs: a _data()
 * function fills the rows, and Qt Test runs the function of the same name once per row, which
 * reads the columns back by name with QFETCH. A column's name and type must therefore agree in
 * both halves. Pictures are checked by sampling single pixels at places that follow from their
 * geometry. No state passes from one test to the next.
 */
#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/AppIcon.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowRules.h"
#include "support/TestMain.h"

#include <QPainter>

using mainrules::Content;

// Lets Content travel in a QVariant, which is how Qt Test stores a table cell;
// addColumn<Content>() and QFETCH(Content, ...) do not compile without it. The macro has to stand
// at global scope, outside any namespace.
Q_DECLARE_METATYPE(mainrules::Content)

namespace {

// JSON written with single quotes, which keeps the table readable.
QByteArray quoted(const char *text)
{
    // Every apostrophe is replaced, so a value in the tables cannot contain one of its own.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

// What the main window shows, decided without widgets: side bar icons, the content pane after a
// page switch, avatar corners and pictures, and the AI-partner list.
class TestMainRules : public QObject
{
    Q_OBJECT

private slots:
    void navIcons_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("file");
        QTest::newRow("chats on") << 0 << true << "icon_chat_on.png";
        QTest::newRow("chats off") << 0 << false << "icon_chat_off.png";
        QTest::newRow("contacts on") << 1 << true << "icon_contacts_on.png";
        QTest::newRow("contacts off") << 1 << false << "icon_contacts_off.png";
        QTest::newRow("discover on") << 2 << true << "icon_discover_on.png";
        QTest::newRow("discover off") << 2 << false << "icon_discover_off.png";
        // A null QString stands for "no file to set". QCOMPARE treats null and empty strings as
        // equal, so the rule may return either.
        QTest::newRow("menu keeps its icon") << 3 << true << QString();
        QTest::newRow("no such page") << 7 << false << QString();
    }
    void navIcons()
    {
        QFETCH(int, page);
        QFETCH(bool, on);
        QFETCH(QString, file);
        QCOMPARE(mainrules::navIconFile(page, on), file);
    }

    void contentAfterPageSwitch_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<Content>("content");
        QTest::newRow("chats") << 0 << Content::ChatOrEmpty;
        QTest::newRow("contacts keep the pane") << 1 << Content::Unchanged;
        QTest::newRow("discover") << 2 << Content::StackPage;
        QTest::newRow("me") << 3 << Content::Settings;
        QTest::newRow("unknown page") << 4 << Content::Unchanged;
    }
    void contentAfterPageSwitch()
    {
        QFETCH(int, page);
        QFETCH(Content, content);
        QCOMPARE(mainrules::contentForMainPage(page), content);
    }

    void avatarRadius_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("radius");
        QTest::newRow("28") << 28 << 6;
        QTest::newRow("31 still the small corner") << 31 << 6;
        // The step lies between 31 and 32. All rows fit 22 % of the size rounded down: 31 gives
        // 6.82, so 6, and 32 gives 7.04, so 7.
        QTest::newRow("32 first grown corner") << 32 << 7;
        QTest::newRow("36") << 36 << 7;
        QTest::newRow("40") << 40 << 8;
        QTest::newRow("56") << 56 << 12;
        QTest::newRow("60") << 60 << 13;
        QTest::newRow("80") << 80 << 17;
    }
    void avatarRadius()
    {
        QFETCH(int, size);
        QFETCH(int, radius);
        QCOMPARE(mainrules::avatarRadius(size), radius);
    }

    void requestKeyHoldsUrlAndSize()
    {
        QCOMPARE(mainrules::avatarRequestKey("http://a/b.png", 40), QString("http://a/b.png@40"));
        // The same address at two sizes must give two keys, or a picture made for one size could
        // answer a request for the other.
        QVERIFY(mainrules::avatarRequestKey("u", 40) != mainrules::avatarRequestKey("u", 56));
    }

    void roundedAvatarKeepsTheCentredSquare()
    {
        // A wide picture: red on the left, blue on the right; the centred square holds both.
        QPixmap source(100, 50);
        source.fill(Qt::red);
        {
            // The inner block ends the painter before the pixmap is used; a pixmap should not be
            // read or copied while a painter is still active on it.
            QPainter p(&source);
            p.fillRect(50, 0, 50, 50, Qt::blue);
        }
        // The centred square of the 100x50 source spans x 25 to 75 and shrinks from 50 to 40
        // pixels. The colour border at x = 50 lands at (50 - 25) * 0.8 = 20, so x = 10 must be red
        // and x = 30 blue.
        const QPixmap avatar = mainrules::makeRoundedAvatar(40, 8, source);
        QCOMPARE(avatar.size(), QSize(40, 40));
        const QImage image = avatar.toImage();
        QCOMPARE(image.pixelColor(10, 20), QColor(Qt::red));
        QCOMPARE(image.pixelColor(30, 20), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(39, 39).alpha(), 0);
        // The middle of the top edge lies outside the 8-pixel corners, so it stays opaque while
        // the corners are cut away.
        QCOMPARE(image.pixelColor(20, 0).alpha(), 255);
    }

    void appIconFromTheLogoOrDrawn()
    {
        const QImage logo =
            makeAppIconFrom(paths::iconPath("logo.png"), 0).pixmap(64, 64).toImage();
        // The path does not exist, which forces the drawn icon.
        const QImage drawn = makeAppIconFrom("/nonexistent/logo.png", 0).pixmap(64, 64).toImage();
        QCOMPARE(drawn.size(), QSize(64, 64));
        // The stand-in is an accent tile reaching the edges, with a white letter in the middle.
        QCOMPARE(drawn.pixelColor(32, 4), QColor(palette::kAccent));
        QCOMPARE(drawn.pixelColor(0, 0).alpha(), 0);
        bool white = false;
        // The letter's strokes fall differently from font to font, so the middle row is searched
        // instead of one fixed pixel. The match is exact: a blended edge pixel does not count as
        // white.
        for (int x = 20; x < 44 && !white; ++x)
            white = drawn.pixelColor(x, 32) == QColor(Qt::white);
        QVERIFY(white);
        // If the logo could not be loaded, both calls would fall back to the same drawing and the
        // images would be equal.
        QVERIFY(logo != drawn);
    }

    void appIconBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("badge");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("negative") << -3 << false;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("above 99") << 120 << true;
    }
    void appIconBadge()
    {
        QFETCH(int, count);
        QFETCH(bool, badge);
        // Using the missing logo again gives a known background, the plain accent tile, whatever
        // the logo file looks like.
        const QImage icon =
            makeAppIconFrom("/nonexistent/logo.png", count).pixmap(64, 64).toImage();
        // The badge's red fills the top right corner's circle.
        QCOMPARE(icon.pixelColor(49, 4) == QColor("#F53F3F"), badge);
        // A pixel at the left edge, away from the badge, keeps the tile's colour with and without
        // a badge.
        QCOMPARE(icon.pixelColor(4, 40), QColor(palette::kAccent));
    }

    void aiPartners_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected"); // "accid=name|icon"
        QTest::newRow("note name first")
            << quoted("{'data':{'a':[{'accid':'ai1','noteName':'N','nickName':'K',"
                      "'username':'U','icon':'http://i/1'}]}}")
            << QStringList{"ai1=N|http://i/1"};
        QTest::newRow("nickname when the note is empty")
            << quoted("{'data':{'a':[{'accid':'ai1','noteName':'','nickName':'K'}]}}")
            << QStringList{"ai1=K|"};
        QTest::newRow("user name when both are empty")
            << quoted("{'data':{'a':[{'accid':'ai1','username':'U'}]}}") << QStringList{"ai1=U|"};
        QTest::newRow("no account id or no name is skipped")
            << quoted("{'data':{'a':[{'noteName':'N'},{'accid':'ai2'}]}}") << QStringList{};
        // QJsonObject keeps its keys sorted, so the list under 'a' is read before the one under
        // 'b' although the text has them the other way round. The account 'x' found in both lists
        // is reported twice, and the member that is not a list adds nothing.
        QTest::newRow("two members in key order")
            << quoted("{'data':{'b':[{'accid':'x','noteName':'from b'}],"
                      "'a':[{'accid':'x','noteName':'from a'},{'accid':'y','noteName':'Y'}],"
                      "'c':'not a list'}}")
            << QStringList{"x=from a|", "y=Y|", "x=from b|"};
        QTest::newRow("data as an array") << quoted("{'data':[{'accid':'x'}]}") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringList{};
    }
    void aiPartners()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QStringList got;
        // Each partner is flattened to one string, so that a single QCOMPARE covers order, count
        // and all three fields.
        for (const mainrules::AiPartner &p : mainrules::aiPartnersFromReply(body))
            got << p.accid + "=" + p.name + "|" + p.icon;
        QCOMPARE(got, expected);
    }
};

NUVARIN_TEST_MAIN(TestMainRules)
#include "tst_mainrules.moc"
