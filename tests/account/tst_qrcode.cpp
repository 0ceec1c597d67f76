/*
 * Checks the way from a user to a scanned chat in steps: a link is built, drawn as a QR code, read
 * back from a picture, reduced to a user id and turned into a lookup path, whose reply yields the
 * account id. The tests call plain functions with values from tables, without a window or a back
 * end, and keep no state between them. An empty string is the common answer for anything that
 * cannot be read or is refused, and a null pixmap for text that does not fit a code.
 */
#include "account/AccountStyle.h"
#include "account/QrCode.h"
#include "account/QrRules.h"
#include "core/ChatAccountLookup.h"
#include "core/Palette.h"
#include "support/TestMain.h"

#include <QImage>
#include <QJsonDocument>
#include <QPainter>

// The QR code drawing, its reading back from pictures, the user link and the lookup reply that
// turns the link's user id into a chat.
class TestQrCode : public QObject
{
    Q_OBJECT

    // Pictures as a scan sees them: the code on a larger white sheet.
    static QImage onSheet(const QList<QImage> &codes)
    {
        // A margin of 40 goes before the first code and after each one, and above and below the
        // tallest. A single code of 232 pixels gives a sheet of 312 by 312, two of them one of 584
        // by 312.
        int width = 40;
        int height = 0;
        for (const QImage &code : codes) {
            width += code.width() + 40;
            height = std::max(height, code.height());
        }
        QImage sheet(width, height + 80, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        int x = 40;
        for (const QImage &code : codes) {
            painter.drawImage(x, 40, code);
            x += code.width() + 40;
        }
        return sheet;
    }

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("user link") << qrrules::userLink(QStringLiteral("10001"), QString());
        QTest::newRow("id-0 link") << qrrules::userLink(QString(), QString());
        QTest::newRow("Chinese, emoji and markup") << QStringLiteral("你好 <b>世界</b> 😀");
        // Far longer than the other texts, so it needs a larger code with smaller modules at the
        // same asked size.
        QTest::newRow("long link") << QStringLiteral("https://auth.example.invalid/certify?id=") +
                                          QString(300, QLatin1Char('x'));
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        // 240 is the room offered, not the resulting size, which depends on how many modules the
        // text needs.
        const QPixmap code = makeQrCodePixmap(text, 240);
        QVERIFY(!code.isNull());
        QCOMPARE(decodeQrCodeText(onSheet({code.toImage()})), text);
    }

    // Modules are whole pixels inside a four-module quiet border, dark "#0d0f14" on white.
    void drawing_data()
    {
        QTest::addColumn<int>("size");
        // The side is always 29 modules times the scale: 240 / 29 rounds down to 8, and 8 x 29 =
        // 232.
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("scale");
        // "A" is a version 1 code: 21 modules, 29 with the border.
        QTest::newRow("240") << 240 << 232 << 8;
        QTest::newRow("exactly 29 x 2") << 58 << 58 << 2;
        // One pixel short of 58, so the scale drops from 2 to 1 and the picture to 29.
        QTest::newRow("one below") << 57 << 29 << 1;
        // A module never gets smaller than one pixel, so for small sizes the picture is larger
        // than asked for.
        QTest::newRow("below n + 8") << 10 << 29 << 1;
        QTest::newRow("zero") << 0 << 29 << 1;
    }
    void drawing()
    {
        QFETCH(int, size);
        QFETCH(int, side);
        QFETCH(int, scale);
        const QImage image = makeQrCodePixmap(QStringLiteral("A"), size).toImage();
        QCOMPARE(image.size(), QSize(side, side));
        const QColor module = palette::colour(palette::kQrModule);
        QCOMPARE(module, QColor(0x0d, 0x0f, 0x14));
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        // The last border pixel before the code. At scale 8 this is (31, 32), and the dark module
        // starts at (32, 32).
        QCOMPARE(image.pixelColor(4 * scale - 1, 4 * scale), QColor(Qt::white));
        // The finder pattern's corner module, all of its pixels.
        QCOMPARE(image.pixelColor(4 * scale, 4 * scale), module);
        // The far corner of the same module, (39, 39) at scale 8; the light ring then starts at
        // (40, 40).
        QCOMPARE(image.pixelColor(5 * scale - 1, 5 * scale - 1), module);
        // The finder's light ring starts one module further in.
        QCOMPARE(image.pixelColor(5 * scale, 5 * scale), QColor(Qt::white));
        // 232 is a multiple of 29 and of 58, so the modules stay whole pixels when the small
        // pictures are enlarged for reading.
        if (size > 0)
            QCOMPARE(decodeQrCodeText(onSheet({image.scaled(232, 232)})), QStringLiteral("A"));
    }

    void moduleScale_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("modules");
        QTest::addColumn<int>("scale");
        QTest::newRow("version 1 at 240") << 240 << 21 << 8;
        // The border counts as well: 240 / (177 + 8) rounds down to 1, and 512 / 185 in the next
        // row to 2.
        QTest::newRow("version 40 at 240") << 240 << 177 << 1;
        QTest::newRow("version 40 at 512") << 512 << 177 << 2;
        QTest::newRow("too small") << 28 << 21 << 1;
        // Zero and negative results are raised to 1, so a caller can multiply by the scale without
        // checking the size.
        QTest::newRow("negative") << -5 << 21 << 1;
    }
    void moduleScale()
    {
        QFETCH(int, size);
        QFETCH(int, modules);
        QTEST(qrrules::moduleScale(size, modules), "scale");
    }

    // Level HIGH holds 1273 bytes at most, counted in UTF-8.
    void capacity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::newRow("1273 bytes") << QString(1273, QLatin1Char('a')) << true;
        QTest::newRow("1274 bytes") << QString(1274, QLatin1Char('a')) << false;
        // Each of these characters takes three bytes, so the limit lies at 424 characters and not
        // at 1273.
        QTest::newRow("424 Chinese = 1272 bytes") << QString(424, QChar(0x4f60)) << true;
        QTest::newRow("425 Chinese = 1275 bytes") << QString(425, QChar(0x4f60)) << false;
        // Empty text is still drawn as a code; null is kept for text that is too long.
        QTest::newRow("empty") << QString() << true;
    }
    void capacity()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        QCOMPARE(!makeQrCodePixmap(text, 240).isNull(), fits);
    }

    void readingPictures()
    {
        const QImage good = makeQrCodePixmap(QStringLiteral("good one"), 240).toImage();
        QImage damaged = makeQrCodePixmap(QStringLiteral("damaged one"), 240).toImage();
        // Blackens all but the outer 40 pixels on each side, far more than error correction can
        // restore, while parts of the finder patterns remain.
        QPainter(&damaged).fillRect(damaged.rect().adjusted(40, 40, -40, -40), Qt::black);
        // The damaged code stands first on the sheet, so the reader must go on to the next one
        // after a failure.
        QCOMPARE(decodeQrCodeText(onSheet({damaged, good})), QStringLiteral("good one"));
        QCOMPARE(decodeQrCodeText(onSheet({damaged})), QString());
        // No picture and a picture without a code both give the same empty text as an unreadable
        // code.
        QCOMPARE(decodeQrCodeText(QImage()), QString());
        QImage blank(300, 200, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QCOMPARE(decodeQrCodeText(blank), QString());
    }

    void userLink_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("accid");
        QTest::addColumn<QString>("link");
        // The user id wins when both are given. The account id is used only without it, and \"0\"
        // when both are empty.
        QTest::newRow("user id") << "10001"
                                 << "acc"
                                 << "qvex://user/id/10001";
        QTest::newRow("IM account id") << ""
                                       << "acc"
                                       << "qvex://user/id/acc";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "qvex://user/id/0";
    }
    void userLink()
    {
        QFETCH(QString, userId);
        QFETCH(QString, accid);
        QTEST(qrrules::userLink(userId, accid), "link");
    }

    // Only the exact lower-case prefix followed by ASCII digits to the end gives an id. Otherwise
    // the result is empty and nothing is salvaged: \"200a1\" does not become \"200\".
    void linkedUserId_data()
    {
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<QString>("userId");
        QTest::newRow("link") << "qvex://user/id/20001"
                              << "20001";
        // Blanks around the link are dropped, but one inside the id, as further down, makes it
        // invalid.
        QTest::newRow("blanks around") << " \tqvex://user/id/20001 \n"
                                       << "20001";
        QTest::newRow("letter in the id") << "qvex://user/id/200a1"
                                          << "";
        QTest::newRow("no id") << "qvex://user/id/"
                               << "";
        QTest::newRow("other scheme case") << "QVEX://user/id/1"
                                           << "";
        QTest::newRow("prefix") << "xqvex://user/id/1"
                                << "";
        QTest::newRow("path after the id") << "qvex://user/id/1/x"
                                           << "";
        QTest::newRow("blank inside") << "qvex://user/id/1 2"
                                      << "";
        // Unicode counts these as digits too, so a check by character class alone would let them
        // through.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("qvex://user/id/\u0664\u0662") << "";
        QTest::newRow("full-width digits") << QStringLiteral("qvex://user/id/\uff11") << "";
    }
    void linkedUserId()
    {
        QFETCH(QString, scanned);
        QTEST(qrrules::linkedUserId(scanned), "userId");
    }

    // Codes 200 and 0 both mean success, and the code may be a number or text. nimAccount is
    // preferred, and accid is used when it is missing or blank.
    void lookupReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("accid");
        QTest::newRow("nimAccount")
            << QByteArray(R"({"code":200,"data":{"nimAccount":"a1"}})") << "a1";
        QTest::newRow("code 0") << QByteArray(R"({"code":0,"data":{"nimAccount":"a1"}})") << "a1";
        QTest::newRow("code as text")
            << QByteArray(R"({"code":"200","data":{"accid":"a2"}})") << "a2";
        QTest::newRow("blank nimAccount, accid")
            << QByteArray(R"({"code":200,"data":{"nimAccount":"  ","accid":"a2"}})") << "a2";
        // Too large for 32 bits, and the default text form of a double would be 1.23457e+10, so
        // the number has to be written out digit by digit.
        QTest::newRow("number, whole digits")
            << QByteArray(R"({"code":200,"data":{"nimAccount":12345678901}})") << "12345678901";
        QTest::newRow("refused") << QByteArray(R"({"code":404,"msg":"用户不存在"})") << "";
        // The code decides first: with a refusal, an account in the data is ignored.
        QTest::newRow("refused with data")
            << QByteArray(R"({"code":500,"data":{"nimAccount":"a1"}})") << "";
        QTest::newRow("no code") << QByteArray(R"({"data":{"nimAccount":"a1"}})") << "";
        QTest::newRow("data not an object") << QByteArray(R"({"code":200,"data":"a1"})") << "";
    }
    void lookupReply()
    {
        QFETCH(QByteArray, reply);
        QTEST(chataccount::fromDetails(QJsonDocument::fromJson(reply).object()), "accid");
    }

    void lookupPathIsEncoded()
    {
        QCOMPARE(chataccount::detailsPath(QStringLiteral("20001")),
                 QStringLiteral("/user/details/userid/20001"));
        // Slashes and the question mark are encoded so that the id stays a single path segment; a
        // bare \"?\" would start the query.
        QCOMPARE(chataccount::detailsPath(QStringLiteral("1/../x?y")),
                 QStringLiteral("/user/details/userid/1%2F..%2Fx%3Fy"));
    }
};

// The generated moc file is included after this line because the Q_OBJECT class is declared in a
// source file and not in a header.
NUVARIN_TEST_MAIN(TestQrCode)
#include "tst_qrcode.moc"
