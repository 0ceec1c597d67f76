/*
 * Checks the plain rules behind the settings pages by calling functions of settingsrules and
 * osautostart with literal input and comparing their results with literal text. No window, account
 * or stored setting takes part, so the tests can run in any order. Most of them come in pairs: Qt
 * Test runs the slot ending in _data first to fill a table, then runs its partner once per row.
 * The partner fetches columns by name, so a column's name and type must agree in both slots.
 */
#include "account/SettingsRules.h"
#include "platform/os/XdgAutostart.h"
#include "support/TestMain.h"

using namespace settingsrules;

// The Me page's menu and card texts, which page a tag opens, what the automation page stores,
// and the start entry's Exec line.
class TestSettingsRules : public QObject
{
    Q_OBJECT

private slots:
    void menuRowsInOrder()
    {
        // Each row is flattened to "group title tag divider", so one comparison covers order,
        // wording, tags and grouping. The format has a blank before the last field, so a row
        // without a divider ends in a blank, as in "1 会员中心 member_center ".
        QStringList shown;
        for (const MenuRow &row : meMenu())
            shown << QStringLiteral("%1 %2 %3 %4")
                         .arg(row.group)
                         .arg(QString::fromUtf8(row.title), QLatin1String(row.tag))
                         .arg(row.divider ? "|" : "");
        // The last row of each group carries no divider, for example device_manage in group 2 and
        // teen_mode in group 3. A row added at the end of a group therefore also changes the
        // expected text of the row before it.
        const QStringList expected = {
            "1 会员中心 member_center ",      "2 实名认证 real_name_auth |",
            "2 我的二维码 my_qrcode |",       "2 Nuvarin号设置 set_account |",
            "2 账号绑定 bind_manage |",       "2 设备管理 device_manage ",
            "3 修改密码 change_password |",   "3 消息通知 message_notice |",
            "3 通用设置 general_setting |",   "3 聊天背景 chat_background |",
            "3 PC自动化助手 pc_automation |", "3 青少年模式 teen_mode ",
            "4 意见反馈 feedback |",          "4 客服 customer_service |",
            "4 关于Nuvarin about ",           "5 账号注销 delete_account ",
        };
        QCOMPARE(shown, expected);
    }

    void cardTexts_data()
    {
        // The name and letter columns both follow from the nickname, while the number column
        // follows from the account alone.
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("number");
        QTest::newRow("empty") << ""
                               << ""
                               << "未知用户"
                               << "?"
                               << "Nuvarin号: --";
        QTest::newRow("several characters") << "小明同学"
                                            << "xm_01"
                                            << "小明同学"
                                            << "小"
                                            << "Nuvarin号: xm_01";
        QTest::newRow("one character") << "A"
                                       << "1"
                                       << "A"
                                       << "A"
                                       << "Nuvarin号: 1";
        // The emoji takes two UTF-16 units in a QString. The expected letter is the whole pair, so
        // a rule that took just the first QChar would fail here.
        QTest::newRow("outside the basic plane")
            << QString::fromUtf8("😀ok") << "" << QString::fromUtf8("😀ok") << QString::fromUtf8("😀")
            << "Nuvarin号: --";
        // Direction overrides would turn the card around; control characters alone are no name.
        QTest::newRow("bidi override dropped")
            << QString::fromUtf8("\u202Eevil") << QString::fromUtf8("a\u202Eb") << "evil"
            << "e"
            << "Nuvarin号: ab";
        // Once these characters are dropped nothing remains, so the nickname and the tab as
        // account must give the same texts as the empty row.
        QTest::newRow("only control characters") << QString::fromUtf8("\u202E\u2066\u0007") << "\t"
                                                 << "未知用户"
                                                 << "?"
                                                 << "Nuvarin号: --";
    }
    void cardTexts()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, account);
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QFETCH(QString, number);
        QCOMPARE(cardName(nickname), name);
        QCOMPARE(cardLetter(nickname), letter);
        QCOMPARE(cardAccount(account), number);
    }

    void longNamesAreCut()
    {
        // 100 characters come back as 65: the first 64 and the ellipsis U+2026, which counts
        // towards the size.
        const QString name = cardName(QString(100, QLatin1Char('x')));
        QCOMPARE(name.size(), 65);
        QVERIFY(name.endsWith(QChar(0x2026)));
    }

    void itemOfEachTag_data()
    {
        // The enum is compared as int, so Item needs no registration with Qt's meta-type system to
        // serve as a column.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("item");
        QTest::newRow("notices") << "message_notice" << int(Item::MessageNotice);
        QTest::newRow("feedback") << "feedback" << int(Item::Feedback);
        QTest::newRow("about") << "about" << int(Item::About);
        QTest::newRow("delete") << "delete_account" << int(Item::DeleteAccount);
        QTest::newRow("teen") << "teen_mode" << int(Item::TeenMode);
        QTest::newRow("service") << "customer_service" << int(Item::CustomerService);
        QTest::newRow("background") << "chat_background" << int(Item::ChatBackground);
        QTest::newRow("general") << "general_setting" << int(Item::GeneralSettings);
        QTest::newRow("automation") << "pc_automation" << int(Item::Automation);
        // edit_profile and keyword_config are not rows of the menu above, yet their tags must lead
        // to pages of their own.
        QTest::newRow("profile") << "edit_profile" << int(Item::Profile);
        QTest::newRow("keywords") << "keyword_config" << int(Item::Keywords);
        QTest::newRow("password") << "change_password" << int(Item::Password);
        QTest::newRow("account number") << "set_account" << int(Item::AccountId);
        QTest::newRow("bindings") << "bind_manage" << int(Item::Bindings);
        QTest::newRow("devices") << "device_manage" << int(Item::Devices);
        QTest::newRow("real name") << "real_name_auth" << int(Item::RealName);
        QTest::newRow("QR code") << "my_qrcode" << int(Item::MyQrCode);
        // Pending is the answer for a tag without its own page, whether the menu lists it, as
        // here, or nobody knows it. Matching is exact, so "About" ends up here too while "about"
        // does not.
        QTest::newRow("member centre, later") << "member_center" << int(Item::Pending);
        QTest::newRow("unknown") << "no_such_item" << int(Item::Pending);
        QTest::newRow("case matters") << "About" << int(Item::Pending);
    }
    void itemOfEachTag()
    {
        QFETCH(QString, tag);
        QFETCH(int, item);
        QCOMPARE(int(itemFor(tag)), item);
    }

    void storedModel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // A name that is empty or nothing but white space falls back to the default model.
        // Otherwise only the ends are trimmed.
        QTest::newRow("blank") << ""
                               << "qwen3-max";
        QTest::newRow("blanks") << "  \t "
                                << "qwen3-max";
        QTest::newRow("trimmed") << "  qwen-plus \n"
                                 << "qwen-plus";
        QTest::newRow("inner blank kept") << "my model"
                                          << "my model";
    }
    void storedModel()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // The namespace has to be written out: inside the class, the plain name finds this slot,
        // which takes no argument and hides the function under test.
        QCOMPARE(settingsrules::storedModel(typed), stored);
    }

    // The desktop reads Exec= as an entry string first (backslashes doubled), then as a quoted
    // argument (", `, $ and \ escaped); "%" would be a field code.
    void autostartExecLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        // The path is put in double quotes even when it holds no blank.
        QTest::newRow("plain") << "/opt/nuvarin/Ardelix"
                               << "\"/opt/nuvarin/Ardelix\"";
        QTest::newRow("blank") << "/home/a b/Ardelix"
                               << "\"/home/a b/Ardelix\"";
        // Quoting the argument turns " into \" and the entry string then doubles that backslash,
        // so the file holds two backslashes before each of the three special characters. The C++
        // literal doubles them once more.
        QTest::newRow("quote and dollar") << "/x/\"$HOME`/A"
                                          << "\"/x/\\\\\"\\\\$HOME\\\\`/A\"";
        // One backslash in the path becomes two by argument quoting and four by the entry string,
        // written as eight in the literal.
        QTest::newRow("backslash") << "/x\\y/A"
                                   << "\"/x\\\\\\\\y/A\"";
        // The percent sign is doubled instead of escaped, so it gains no backslash.
        QTest::newRow("percent") << "/x/100%/A"
                                 << "\"/x/100%%/A\"";
    }
    void autostartExecLine()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(osautostart::execLine(path), exec);
    }
};

NUVARIN_TEST_MAIN(TestSettingsRules)
#include "tst_settingsrules.moc"
