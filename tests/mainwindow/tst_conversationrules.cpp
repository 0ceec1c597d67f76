#include "mainwindow/AppIcon.h"
#include "mainwindow/ConversationListRules.h"
#include "support/TestMain.h"

#include <QImage>
#include <QRegularExpression>

using namespace convrules;

Q_DECLARE_METATYPE(QList<ConversationInfo>)

namespace {

ConversationInfo conv(const QString &id, const QDateTime &time, bool pinned = false, int unread = 0,
                      bool muted = false)
{
    ConversationInfo info;
    info.conversationId = id;
    info.name = id;
    info.time = time;
    info.isStickTop = pinned;
    info.unreadCount = unread;
    info.isMuted = muted;
    return info;
}

QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 5, 1), QTime(8, 0)).addSecs(minutes * 60);
}

// Rows from "id" or "id:text" words; the text stands for what the row shows.
QList<Row> rows(const QString &words)
{
    QList<Row> list;
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Row row;
        row.info.conversationId = word.section(QLatin1Char(':'), 0, 0);
        row.preview = word.section(QLatin1Char(':'), 1);
        list.append(row);
    }
    return list;
}

// The rows a list shows after the edits, rebuilt rows marked with "*".
QStringList applied(const QList<Row> &shown, const QList<Row> &wanted, const QList<Edit> &edits)
{
    QStringList list;
    for (const Row &row : shown)
        list << row.info.conversationId + QLatin1Char(':') + row.preview;
    for (const Edit &edit : edits) {
        const auto built = [&](int target) {
            return QStringLiteral("*") + wanted[target].info.conversationId + QLatin1Char(':') +
                   wanted[target].preview;
        };
        switch (edit.kind) {
        case Edit::Remove:
            list.removeAt(edit.at);
            break;
        case Edit::Insert:
            list.insert(edit.at, built(edit.target));
            break;
        case Edit::Update:
            list[edit.at] = built(edit.target);
            break;
        case Edit::Move:
            list.removeAt(edit.from);
            list.insert(edit.at, built(edit.target));
            break;
        }
    }
    return list;
}

} // namespace

// What the conversation list, the unread badge and the window prompts show, decided without
// widgets: row texts, order, the AI partners' names and avatars, the diff by id, the totals.
class TestConversationRules : public QObject
{
    Q_OBJECT

private slots:
    void rowTexts_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("negative") << -1 << "";
        QTest::newRow("one") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
        QTest::newRow("250") << 250 << "99+";
    }
    void rowTexts()
    {
        QFETCH(int, unread);
        QFETCH(QString, badge);
        QCOMPARE(badgeText(unread), badge);
    }

    void preview_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("preview");
        QTest::newRow("empty") << ""
                               << "[无消息]";
        QTest::newRow("15 whole") << "123456789012345"
                                  << "123456789012345";
        // Long lines stay whole: the list cuts them to the width it draws them in.
        QTest::newRow("16 whole") << "1234567890123456"
                                  << "1234567890123456";
        QTest::newRow("chinese whole") << "一二三四五六七八九十一二三四五六"
                                       << "一二三四五六七八九十一二三四五六";
        QTest::newRow("line breaks") << "a\nb\r\nc"
                                     << "a b c";
        QTest::newRow("runs and ends") << "  a \t\t b  "
                                       << "a b";
        QTest::newRow("only blanks") << " \n "
                                     << "";
        QTest::newRow("simplified, not cut") << "a\n\n\nbcdefghijklmnopq"
                                             << "a bcdefghijklmnopq";
        QTest::newRow("right-to-left override")
            << QStringLiteral("a\u202Egnp.exe") << QStringLiteral("agnp.exe");
        QTest::newRow("marks, isolates and C1 dropped")
            << QStringLiteral("\u200Fx\u2066y") + QChar(0x85) + QStringLiteral("z")
            << QStringLiteral("xy z");
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << "a b";
        // However long the text, the row keeps what a row can show before anything measures it.
        const QString megabyte(1 << 20, QLatin1Char('m'));
        QTest::newRow("a megabyte keeps 200") << megabyte << megabyte.left(kMaxPreviewChars);
        QTest::newRow("20 MB keeps 200")
            << QString(20 << 20, QChar(0x4E00)) << QString(kMaxPreviewChars, QChar(0x4E00));
        QString emoji;
        for (int i = 0; i < 300; ++i)
            emoji += QStringLiteral("😀");
        QTest::newRow("200 emoji, none halved") << emoji << emoji.left(2 * kMaxPreviewChars);
        QTest::newRow("an emoji across the cut")
            << QStringLiteral("x") + emoji << QStringLiteral("x") + emoji.left(2 * 199);
        QTest::newRow("cut before the line breaks go")
            << QString(199, QLatin1Char('a')) + QStringLiteral("\n\nb")
            << QString(199, QLatin1Char('a'));
        // A call record reads as a call, whatever its kind, status and length.
        QTest::newRow("unanswered voice call") << "[CALL_RECORD]audio|4|0"
                                               << "[通话]";
        QTest::newRow("connected video call") << "[CALL_RECORD]video|1|65"
                                              << "[通话]";
        QTest::newRow("call record without length") << "[CALL_RECORD]audio|2"
                                                    << "[通话]";
        QTest::newRow("marker without fields stays text") << "[CALL_RECORD]audio"
                                                          << "[CALL_RECORD]audio";
        QTest::newRow("marker inside a text stays text") << "see [CALL_RECORD]audio|4|0"
                                                         << "see [CALL_RECORD]audio|4|0";
    }
    void preview()
    {
        QFETCH(QString, message);
        QFETCH(QString, preview);
        QCOMPARE(previewText(message), preview);
    }

    void timeTexts_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        const QDate today(2026, 3, 2);
        QTest::newRow("today") << QDateTime(today, QTime(7, 5)) << "07:05";
        QTest::newRow("yesterday across the month")
            << QDateTime(today.addDays(-1), QTime(23, 59)) << "昨天";
        QTest::newRow("day before") << QDateTime(today.addDays(-2), QTime(0, 0)) << "前天";
        QTest::newRow("three days") << QDateTime(today.addDays(-3), QTime(9, 0)) << "2月27日";
        QTest::newRow("last year, no year shown")
            << QDateTime(QDate(2025, 12, 31), QTime(9, 0)) << "12月31日";
        QTest::newRow("tomorrow") << QDateTime(today.addDays(1), QTime(9, 0)) << "3月3日";
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void timeTexts()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(timeText(time, QDate(2026, 3, 2)), text);
    }

    void orderPinnedThenNewest()
    {
        const QList<ConversationInfo> sorted = sortedConversations(
            {conv("new", at(50)), conv("pinnedOld", at(1), true), conv("mid", at(20)),
             conv("pinnedNew", at(30), true), conv("never", QDateTime())});
        QStringList ids;
        for (const ConversationInfo &info : sorted)
            ids << info.conversationId;
        QCOMPARE(ids, (QStringList{"pinnedNew", "pinnedOld", "new", "mid", "never"}));
    }

    void placeholderColours()
    {
        QCOMPARE(placeholderColour(0), QStringLiteral("#000064"));
        QCOMPARE(placeholderColour(1), QStringLiteral("#000089"));
        QCOMPARE(placeholderColour(453405), QStringLiteral("#fffb95"));
        // The seed wraps below white.
        QCOMPARE(placeholderColour(453436), QStringLiteral("#000011"));
    }

    void unreadTotalLeavesMutedOut_data()
    {
        QTest::addColumn<QList<ConversationInfo>>("conversations");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("none") << QList<ConversationInfo>{} << 0 << "Nuvarin";
        QTest::newRow("only muted")
            << QList<ConversationInfo>{conv("a", at(0), false, 7, true)} << 0 << "Nuvarin";
        QTest::newRow("mixed") << QList<ConversationInfo>{conv("a", at(0), false, 7, true),
                                                          conv("b", at(0), false, 99),
                                                          conv("c", at(0), true, 151)}
                               << 250 << "Nuvarin (250条未读)";
        QTest::newRow("one") << QList<ConversationInfo>{conv("a", at(0), false, 1)} << 1
                             << "Nuvarin (1条未读)";
    }
    void unreadTotalLeavesMutedOut()
    {
        QFETCH(QList<ConversationInfo>, conversations);
        QFETCH(int, total);
        QFETCH(QString, toolTip);
        QCOMPARE(unreadTotal(conversations), total);
        QCOMPARE(trayToolTip(total), toolTip);
    }

    // The badge's text: 1 and 99 in the large size, "99+" in the small one from 100 on.
    void iconBadgeByTotal()
    {
        const auto icon = [](int count) {
            return makeAppIconFrom(QStringLiteral("/nonexistent/logo.png"), count)
                .pixmap(64, 64)
                .toImage();
        };
        QCOMPARE(icon(0).pixelColor(49, 4) == QColor("#F53F3F"), false);
        for (int count : {1, 99, 100, 250})
            QCOMPARE(icon(count).pixelColor(49, 4), QColor("#F53F3F"));
        QCOMPARE(icon(100), icon(250));
        QVERIFY(icon(99) != icon(100));
        QVERIFY(icon(1) != icon(99));
        QVERIFY(icon(0) != icon(1));
    }

    void updatePrompt()
    {
        QCOMPARE(updatePromptText("2.1.0", ""), QStringLiteral("发现新版本 2.1.0"));
        QCOMPARE(updatePromptText("2.1.0", "修复问题"),
                 QStringLiteral("发现新版本 2.1.0\n\n修复问题"));
    }

    void aiPartnerRow_data()
    {
        QTest::addColumn<bool>("partner");
        QTest::addColumn<QString>("mappedName");
        QTest::addColumn<bool>("hasMapped");
        QTest::addColumn<QString>("serviceUrl");
        QTest::addColumn<QString>("partnerUrl");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("avatar");
        QTest::addColumn<QString>("url");
        const int url = int(Row::Avatar::Url), ai = int(Row::Avatar::AiIcon),
                  none = int(Row::Avatar::Placeholder);
        QTest::newRow("plain") << false << "" << false << ""
                               << ""
                               << "own" << none << "";
        QTest::newRow("map ignored when not a partner") << false << "Mapped" << true << ""
                                                        << "http://p"
                                                        << "own" << url << "http://p";
        QTest::newRow("partner name from the map") << true << "Mapped" << true << ""
                                                   << ""
                                                   << "Mapped" << ai << "";
        QTest::newRow("partner mapped to an empty name") << true << "" << true << ""
                                                         << ""
                                                         << "" << ai << "";
        QTest::newRow("partner missing from the map") << true << "" << false << ""
                                                      << ""
                                                      << "own" << ai << "";
        QTest::newRow("service's url before the partner's") << true << "M" << true << "http://s"
                                                            << "http://p"
                                                            << "M" << url << "http://s";
        QTest::newRow("partner's url last") << true << "M" << true << ""
                                            << "http://p"
                                            << "M" << url << "http://p";
    }
    void aiPartnerRow()
    {
        QFETCH(bool, partner);
        QFETCH(QString, mappedName);
        QFETCH(bool, hasMapped);
        QFETCH(QString, serviceUrl);
        QFETCH(QString, partnerUrl);
        Lookups lookups;
        if (partner)
            lookups.aiPartnerAccids.insert("ai1");
        if (hasMapped)
            lookups.aiPartnerNames.insert("ai1", mappedName);
        if (!partnerUrl.isEmpty())
            lookups.aiPartnerIcons.insert("ai1", partnerUrl);
        lookups.avatarUrlOf = [serviceUrl](const QString &) { return serviceUrl; };
        ConversationInfo info = conv("ai1", at(0));
        info.name = QStringLiteral("own");
        const Row row = makeRow(info, lookups, QDate(2026, 5, 1));
        QTEST(row.name, "name");
        QTEST(int(row.avatar), "avatar");
        QTEST(row.avatarUrl, "url");
    }

    // The name a row shows is cleaned where the row is made, whatever draws it.
    void rowNameIsOneLine()
    {
        ConversationInfo info = conv("x", at(0));
        info.name = QStringLiteral("a\u202Egnp.exe\nb");
        info.lastMessage = QStringLiteral("第一行\r\n\u202E第二行");
        Row row = makeRow(info, Lookups(), QDate(2026, 5, 1));
        QCOMPARE(row.name, QStringLiteral("agnp.exe b"));
        QCOMPARE(row.preview, QStringLiteral("第一行 第二行"));

        Lookups partner;
        partner.aiPartnerAccids.insert("x");
        partner.aiPartnerNames.insert("x", QStringLiteral("助手\u2067甲"));
        row = makeRow(info, partner, QDate(2026, 5, 1));
        QCOMPARE(row.name, QStringLiteral("助手甲"));
    }

    void ownUrlFirstAndNameFallbacks()
    {
        Lookups lookups;
        lookups.avatarUrlOf = [](const QString &) { return QStringLiteral("http://s"); };
        ConversationInfo info = conv("x", at(0));
        info.avatarUrl = QStringLiteral("http://own");
        info.name.clear();
        const Row row = makeRow(info, lookups, QDate(2026, 5, 1));
        QCOMPARE(row.avatarUrl, QStringLiteral("http://own"));
        QCOMPARE(nameLabelText(row.name), QStringLiteral("未知"));
        QCOMPARE(avatarLetter(row.name), QStringLiteral("?"));
        QCOMPARE(avatarLetter(QStringLiteral("艾米")), QStringLiteral("艾"));
        QCOMPARE(row.mentioned, false);
    }

    // A row made again keeps the texts of the row shown only while they still hold.
    void shownRowLendsOnlyWhatStillHolds_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("badge");
        QTest::newRow("nothing changed") << "旧消息" << 0 << "旧的预览"
                                         << "旧的时间" << 3 << "旧的角标";
        QTest::newRow("new message, same time") << "新消息" << 0 << "新消息"
                                                << "旧的时间" << 3 << "旧的角标";
        QTest::newRow("same message, new time") << "旧消息" << 5 << "旧的预览"
                                                << "08:05" << 3 << "旧的角标";
        QTest::newRow("both new, one more unread") << "新消息" << 5 << "新消息"
                                                   << "08:05" << 4 << "4";
        QTest::newRow("read") << "旧消息" << 0 << "旧的预览"
                              << "旧的时间" << 0 << "";
    }
    void shownRowLendsOnlyWhatStillHolds()
    {
        QFETCH(QString, message);
        QFETCH(int, minutes);
        QFETCH(int, unread);
        // Texts no rule makes, so a copy from the shown row is told apart from a fresh one.
        Row shown;
        shown.info = conv("x", at(0));
        shown.info.lastMessage = QStringLiteral("旧消息");
        shown.preview = QStringLiteral("旧的预览");
        shown.time = QStringLiteral("旧的时间");
        shown.info.unreadCount = 3;
        shown.badge = QStringLiteral("旧的角标");
        ConversationInfo info = conv("x", at(minutes));
        info.lastMessage = message;
        info.unreadCount = unread;
        const Row row = makeRow(info, Lookups(), QDate(2026, 5, 1), &shown);
        QTEST(row.preview, "preview");
        QTEST(row.time, "time");
        QTEST(row.badge, "badge");
        QCOMPARE(row.info.lastMessage, message);
    }

    // The name shown stands while the conversation's name does and the partner directory names
    // neither row; a partner's name comes and goes with the directory.
    void shownRowLendsItsNameOnlyWhileItHolds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shownByPartner");
        QTest::addColumn<bool>("partnerNow");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same name") << "旧名字" << false << false << "shown";
        QTest::newRow("renamed") << "新名字" << false << false << "新名字";
        QTest::newRow("renamed, line breaks") << "新\n名字" << false << false << "新 名字";
        QTest::newRow("a partner now") << "旧名字" << false << true << "助手";
        QTest::newRow("a partner no more") << "旧名字" << true << false << "旧名字";
        QTest::newRow("a partner still") << "旧名字" << true << true << "助手";
    }
    void shownRowLendsItsNameOnlyWhileItHolds()
    {
        QFETCH(QString, name);
        QFETCH(bool, shownByPartner);
        QFETCH(bool, partnerNow);
        QFETCH(QString, expected);
        Row shown;
        shown.info = conv("x", at(0));
        shown.info.name = QStringLiteral("旧名字");
        shown.name = QStringLiteral("shown"); // no rule makes it: a copy is told apart
        shown.partnerNamed = shownByPartner;
        ConversationInfo info = conv("x", at(0));
        info.name = name;
        Lookups lookups;
        if (partnerNow) {
            lookups.aiPartnerAccids.insert(QStringLiteral("x"));
            lookups.aiPartnerNames.insert(QStringLiteral("x"), QStringLiteral("助手"));
        }
        const Row row = makeRow(info, lookups, QDate(2026, 5, 1), &shown);
        QCOMPARE(row.name, expected);
        QCOMPARE(row.partnerNamed, partnerNow);
        // Made again from itself, the row stays as it is.
        QCOMPARE(makeRow(info, lookups, QDate(2026, 5, 1), &row), row);
    }

    void diffById_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<int>("rebuilt"); // rows whose widget is made anew
        QTest::addColumn<int>("inTable"); // ids put in a table to find the rows that moved
        QTest::newRow("unchanged") << "a b c"
                                   << "a b c" << 0 << 0;
        QTest::newRow("one changed in place") << "a b c"
                                              << "a b:new c" << 1 << 0;
        QTest::newRow("one to the top") << "a b c d"
                                        << "d:new a b c" << 1 << 0;
        QTest::newRow("one to the bottom") << "a b c d"
                                           << "b c d a:old" << 1 << 0;
        QTest::newRow("one up past some") << "a b c d e f"
                                          << "a b e:new c d f" << 1 << 0;
        QTest::newRow("one down past some") << "a b c d e f"
                                            << "a c d b e f" << 1 << 0;
        QTest::newRow("insert at the top") << "a b"
                                           << "n a b" << 1 << 1;
        QTest::newRow("insert between") << "a b c d"
                                        << "a b n c d" << 1 << 1;
        QTest::newRow("removed") << "a b c"
                                 << "a c" << 0 << 0;
        QTest::newRow("all removed, all new") << "a b"
                                              << "x y z" << 3 << 3;
        QTest::newRow("from nothing") << ""
                                      << "a b" << 2 << 2;
        QTest::newRow("to nothing") << "a b"
                                    << "" << 0 << 0;
        QTest::newRow("reversed") << "a b c d"
                                  << "d c b a" << 3 << 4;
        QTest::newRow("two swapped between") << "a b c d e"
                                             << "a c b e d" << 2 << 4;
        QTest::newRow("everything changed") << "a b c"
                                            << "a:1 b:1 c:1" << 3 << 0;
        QTest::newRow("swap with removal and insert") << "a b c d"
                                                      << "c x a" << 2 << 3;
    }
    void diffById()
    {
        QFETCH(QString, shown);
        QFETCH(QString, wanted);
        QFETCH(int, rebuilt);
        const QList<Row> before = rows(shown), after = rows(wanted);
        int inTable = -1;
        const QList<Edit> edits = convrules::diffById(before, after, &inTable);
        QStringList result = applied(before, after, edits);
        QCOMPARE(result.filter(QRegularExpression("^\\*")).size(), rebuilt);
        for (QString &entry : result)
            entry.remove(QLatin1Char('*'));
        QStringList expected;
        for (const Row &row : after)
            expected << row.info.conversationId + QLatin1Char(':') + row.preview;
        QCOMPARE(result, expected);
        QTEST(inTable, "inTable");
    }

    // A row whose flags changed is rebuilt, so its menu acts on the new copy.
    void menuFlagsCountAsAChange()
    {
        QList<Row> before = rows("a b"), after = rows("a b");
        after[1].info.isMuted = true;
        const QList<Edit> edits = convrules::diffById(before, after);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0].kind, Edit::Update);
        QCOMPARE(edits[0].at, 1);
    }
};

NUVARIN_TEST_MAIN(TestConversationRules)
#include "tst_conversationrules.moc"
