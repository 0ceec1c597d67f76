/*
 * Runs the display and input rules of accountrules directly, with no window and no back end. Qt
 * Test calls a slot ending in _data first to fill a table, then calls the slot of the same name
 * once per row, which compares the function's result with the row's expected columns. Device and
 * binding entries are written as JSON text and pass through object(), so that missing keys and odd
 * types reach the rules as parsed JSON would bring them. The cases share no state and can run in
 * any order.
 */
#include "account/AccountRules.h"
#include "support/TestMain.h"

#include <QJsonDocument>

using namespace accountrules;

namespace {

QJsonObject object(const char *json)
{
    // Text that does not parse, or whose top level is not an object, gives an empty object, so a
    // slip in a row's JSON shows up as default values and not as a parse error.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// What the account number, binding, device, profile, keyword and password pages show and send.
class TestAccountRules : public QObject
{
    Q_OBJECT

private slots:
    void currentAccount()
    {
        // An empty number gives the words for "not set" after the label, never a bare label.
        QCOMPARE(currentAccountText(QString()), QStringLiteral("当前Nuvarin号：未设置"));
        QCOMPARE(currentAccountText(QStringLiteral("nuvarin_7")),
                 QStringLiteral("当前Nuvarin号：nuvarin_7"));
    }

    void deviceRows_data()
    {
        // The column names are the link to deviceRows(): QFETCH and QTEST look them up by these
        // strings at run time, so a renamed column must be renamed there too.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no model, Windows")
            << QByteArray(R"({"id":7,"isPresent":0,"model":"","sysVersion":"10.0","clientType":3})")
            << 7 << false << "Windows"
            << "Windows  10.0";
        // Types 0 and 6 lie just outside the range 1 to 5 that the other rows use, and both fall
        // back to the unknown device name.
        QTest::newRow("type 0") << QByteArray(R"({"id":1,"clientType":0,"sysVersion":"x"})") << 1
                                << false << "未知设备"
                                << "未知设备  x";
        // Without a system version the detail still ends in the two separating blanks.
        QTest::newRow("type 6") << QByteArray(R"({"id":2,"clientType":6})") << 2 << false
                                << "未知设备"
                                << "未知设备  ";
        // The model replaces the title alone; the detail goes on naming the system, here type 1 as
        // Android with version 14.
        QTest::newRow("model wins over the type")
            << QByteArray(R"({"id":3,"model":"Pixel 7","sysVersion":"14","clientType":1})") << 3
            << false << "Pixel 7"
            << "Android  14";
        QTest::newRow("current device")
            << QByteArray(R"({"id":4,"isPresent":1,"model":"Linux PC","clientType":4})") << 4
            << true << "Linux PC  (当前设备)"
            << "Mac  ";
        // The number 1 marks the current device in the row above; a true or a "1" of another JSON
        // type does not, and the title stays without its suffix.
        QTest::newRow("boolean isPresent marks none")
            << QByteArray(R"({"id":5,"isPresent":true,"clientType":2})") << 5 << false << "iOS"
            << "iOS  ";
        QTest::newRow("text isPresent marks none")
            << QByteArray(R"({"id":6,"isPresent":"1","clientType":5})") << 6 << false << "Web"
            << "Web  ";
        QTest::newRow("no id, no type") << QByteArray(R"({"model":"M"})") << 0 << false << "M"
                                        << "未知设备  ";
        // The raw string leaves both escapes to the JSON parser. The line feed turns into a blank
        // and the direction override U+202E is dropped, so the title reads "a bc".
        QTest::newRow("a model cannot break the line")
            << QByteArray(R"({"id":8,"model":"a\nb\u202Ec","clientType":3})") << 8 << false
            << "a bc"
            << "Windows  ";
    }
    void deviceRows()
    {
        QFETCH(QByteArray, json);
        const DeviceRow row = deviceRow(object(json.constData()));
        QTEST(row.id, "id");
        QTEST(row.current, "current");
        QTEST(row.title, "title");
        QTEST(row.detail, "detail");
    }

    void boundEntries_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("phone") << QByteArray(R"({"id":3,"phone":"13900001111"})") << true << 3
                               << "13900001111";
        QTest::newRow("e-mail") << QByteArray(R"({"id":4,"email":"a@b.test"})") << false << 4
                                << "a@b.test";
        // The kind alone picks the key to read: asked for a phone, an entry that holds just an
        // e-mail address keeps its id 9 and gives an empty text.
        QTest::newRow("no phone key")
            << QByteArray(R"({"id":9,"email":"a@b.test"})") << true << 9 << "";
        QTest::newRow("no id") << QByteArray(R"({"phone":"1"})") << true << 0 << "1";
    }
    void boundEntries()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, phone);
        const BoundEntry entry =
            boundEntry(object(json.constData()), phone ? BindingKind::Phone : BindingKind::Email);
        QTEST(entry.id, "id");
        QTEST(entry.text, "text");
    }

    void genderIndexes_data()
    {
        QTest::addColumn<int>("gender");
        QTest::addColumn<int>("index");
        QTest::newRow("male") << 1 << 1;
        QTest::newRow("female") << 2 << 2;
        QTest::newRow("unset") << 0 << 0;
        // Values other than 1 and 2 fall back to index 0, tried here above the range with 3 and
        // below it with -1.
        QTest::newRow("other") << 3 << 0;
        QTest::newRow("negative") << -1 << 0;
    }
    void genderIndexes()
    {
        QFETCH(int, gender);
        QTEST(genderIndex(gender), "index");
    }

    void keywords_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("three") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"};
        // The first eight are kept in their stored order; "9" and "10" are dropped.
        QTest::newRow("ten keep eight")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8"};
        QTest::newRow("none") << QStringList() << QStringList();
    }
    void keywords()
    {
        QFETCH(QStringList, stored);
        QTEST(shownKeywords(stored), "shown");
    }

    void keywordsSaved_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("saved");
        // One string per input field. Outer blanks are cut and empty fields skipped, so the second
        // and fifth field become a list of two with no gaps.
        QTest::newRow("second and fifth, in order")
            << QStringList{"", "  night ", "", "", "rain", "", "", ""}
            << QStringList{"night", "rain"};
        QTest::newRow("blanks only")
            << QStringList{" ", "\t", "", "", "", "", "", ""} << QStringList();
    }
    void keywordsSaved()
    {
        QFETCH(QStringList, typed);
        QTEST(keywordsToSave(typed), "saved");
    }

    void passwordFields_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("problem");
        // The checks run in the order old, new, confirmation, and the first one that fails gives
        // the message; with all three empty that is the old password.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "请输入旧密码";
        QTest::newRow("no old") << ""
                                << "n1"
                                << "n1"
                                << "请输入旧密码";
        QTest::newRow("no new") << "o1"
                                << ""
                                << ""
                                << "请输入新密码";
        QTest::newRow("no confirmation") << "o1"
                                         << "n1"
                                         << ""
                                         << "两次输入的新密码不一致";
        QTest::newRow("mismatch") << "o1"
                                  << "n1"
                                  << "n2"
                                  << "两次输入的新密码不一致";
        // The passwords are compared as typed, without trimming, so a blank at the end counts as a
        // difference.
        QTest::newRow("a blank differs") << "o1"
                                         << "n1"
                                         << "n1 "
                                         << "两次输入的新密码不一致";
        // An empty text means that nothing is wrong.
        QTest::newRow("fine") << "o1"
                              << "n1"
                              << "n1"
                              << "";
    }
    void passwordFields()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, confirmation);
        QTEST(passwordProblem(oldPassword, newPassword, confirmation), "problem");
    }
};

NUVARIN_TEST_MAIN(TestAccountRules)
#include "tst_accountrules.moc"
