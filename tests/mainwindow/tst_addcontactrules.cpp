/*
 * Checks the rules behind the add-contact dialog as plain functions, with no window and no back
 * end. The typed fields pass through trimmed() first, and its result goes to validationError(),
 * searchKeyword() and addMethod(), so the tables hold raw text with blanks and expect cleaned
 * results. The note name and the failure text are tested on plain strings, and the method numbers
 * are pinned to fixed values.
 */
#include "mainwindow/AddContactRules.h"
#include "support/TestMain.h"

using namespace addcontact;

// What the add-contact dialog refuses, what it searches for and what its request carries.
class TestAddContactRules : public QObject
{
    Q_OBJECT

private slots:
    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("email");
        // An empty error means that the input is accepted. The rows also fix the order of the
        // checks: something to search for, then the email, then the phone.
        QTest::addColumn<QString>("error");

        const QString none = QStringLiteral("手机号、Nuvarin号、邮箱至少填写一项");
        const QString badPhone = QStringLiteral("手机号格式不正确");
        const QString badEmail = QStringLiteral("邮箱格式不正确");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "" << none;
        QTest::newRow("only the name") << "小明"
                                       << ""
                                       << ""
                                       << "" << none;
        // Spaces and a tab are trimmed away, so this input is the same as nothing at all.
        QTest::newRow("blanks only") << " "
                                     << "   "
                                     << "\t"
                                     << " " << none;
        QTest::newRow("phone") << ""
                               << "13812345678"
                               << ""
                               << ""
                               << "";
        QTest::newRow("phone padded") << ""
                                      << "  19912345678 "
                                      << ""
                                      << ""
                                      << "";
        // Eleven digits starting with 1 are not enough: the second digit may not be 2.
        QTest::newRow("phone second digit 2") << ""
                                              << "12812345678"
                                              << ""
                                              << "" << badPhone;
        // This row and the next sit on either side of the required length, with ten and twelve
        // digits against eleven.
        QTest::newRow("phone ten digits") << ""
                                          << "1381234567"
                                          << ""
                                          << "" << badPhone;
        QTest::newRow("phone twelve digits") << ""
                                             << "138123456789"
                                             << ""
                                             << "" << badPhone;
        QTest::newRow("phone with a letter") << ""
                                             << "1381234567a"
                                             << ""
                                             << "" << badPhone;
        // A country prefix is refused, not stripped, even though the eleven digits after "+86"
        // would pass alone.
        QTest::newRow("phone with plus") << ""
                                         << "+8613812345678"
                                         << ""
                                         << "" << badPhone;
        // The number is taken as typed, inner blank and "!" included; it only has to be non-empty
        // after trimming.
        QTest::newRow("account has no rule") << ""
                                             << ""
                                             << "任意 字符!"
                                             << ""
                                             << "";
        QTest::newRow("email") << ""
                               << ""
                               << ""
                               << "a.b+c@mail.example.cn"
                               << "";
        QTest::newRow("email no dot in domain") << ""
                                                << ""
                                                << ""
                                                << "a@example" << badEmail;
        // The last part of the domain needs two letters or more: "example.c" fails here, while
        // "y.io" passes in the last row.
        QTest::newRow("email one-letter tld") << ""
                                              << ""
                                              << ""
                                              << "a@example.c" << badEmail;
        QTest::newRow("email no at") << ""
                                     << ""
                                     << ""
                                     << "example.com" << badEmail;
        QTest::newRow("email blank inside") << ""
                                            << ""
                                            << ""
                                            << "a b@x.com" << badEmail;
        // With both wrong only the email error is returned, so the user gets one message at a
        // time.
        QTest::newRow("bad email and bad phone") << ""
                                                 << "123"
                                                 << ""
                                                 << "x@y" << badEmail;
        // A usable number does not excuse a bad phone, although the number alone would be searched
        // for: each filled field has to be valid.
        QTest::newRow("bad phone beside an account") << ""
                                                     << "123"
                                                     << "nv_001"
                                                     << "" << badPhone;
        QTest::newRow("bad email beside a phone") << ""
                                                  << "13812345678"
                                                  << ""
                                                  << "x@y" << badEmail;
        QTest::newRow("all three good") << "名"
                                        << "13812345678"
                                        << "nv_001"
                                        << "x@y.io"
                                        << "";
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, account);
        QFETCH(QString, email);
        QFETCH(QString, error);
        // The braces fill the input by position as name, phone, number, email. Swapping two of
        // them would still compile, since all four are strings.
        QCOMPARE(validationError(trimmed({name, phone, account, email})), error);
    }

    void keywordAndMethod_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("method");

        // The number comes first, then the phone, then the email. The method follows the same
        // choice: 4 when the number is the keyword, 0 for the other two.
        QTest::newRow("all three") << "13812345678"
                                   << "nv_001"
                                   << "x@y.io"
                                   << "nv_001" << 4;
        QTest::newRow("account and phone") << "13812345678"
                                           << "nv_001"
                                           << ""
                                           << "nv_001" << 4;
        QTest::newRow("account and email") << ""
                                           << "nv_001"
                                           << "x@y.io"
                                           << "nv_001" << 4;
        QTest::newRow("phone and email") << "13812345678"
                                         << ""
                                         << "x@y.io"
                                         << "13812345678" << 0;
        QTest::newRow("phone") << " 13812345678 "
                               << ""
                               << ""
                               << "13812345678" << 0;
        QTest::newRow("email") << ""
                               << ""
                               << " x@y.io"
                               << "x@y.io" << 0;
        // Three blanks trim to nothing, so the phone becomes the keyword and the method drops from
        // 4 to 0. Without trimming first, the blanks would be searched for.
        QTest::newRow("blank account") << "13812345678"
                                       << "   "
                                       << ""
                                       << "13812345678" << 0;
    }
    void keywordAndMethod()
    {
        QFETCH(QString, phone);
        QFETCH(QString, account);
        QFETCH(QString, email);
        QFETCH(QString, keyword);
        QFETCH(int, method);
        // The name stays empty because it plays no part in the keyword or the method.
        const Input input = trimmed({QString(), phone, account, email});
        QCOMPARE(searchKeyword(input), keyword);
        QCOMPARE(int(addMethod(input)), method);
    }

    void addMethodValues()
    {
        // The back end reads these numbers; they are not ours to renumber.
        QCOMPARE(int(BySearch), 0);
        // addMethod() is expected to give only the other two values in the table above; this one
        // belongs to requests made from a user's profile.
        QCOMPARE(int(FromProfile), 3);
        QCOMPARE(int(ByAccountNumber), 4);
    }

    void noteNameAndFailureText()
    {
        // The first non-empty one of typed name, nickname and keyword is used. The three calls
        // empty them from the left, giving "老张", then "zhang", then "nv_1".
        QCOMPARE(noteName("老张", "zhang", "nv_1"), QStringLiteral("老张"));
        QCOMPARE(noteName("", "zhang", "nv_1"), QStringLiteral("zhang"));
        QCOMPARE(noteName("", "", "nv_1"), QStringLiteral("nv_1"));

        // An empty text is replaced by a general hint to check the input, so the warning is never
        // blank; any text given, as in the next line, is shown unchanged.
        QCOMPARE(searchFailureText(""), QStringLiteral("未找到该用户，请检查输入的信息"));
        QCOMPARE(searchFailureText("搜索失败"), QStringLiteral("搜索失败"));
    }
};

NUVARIN_TEST_MAIN(TestAddContactRules)
#include "tst_addcontactrules.moc"
