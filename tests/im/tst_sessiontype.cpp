/*
 * Pins down how sendSessionType and sessionTypeOf choose between one-to-one and team for an id,
 * given a list of conversation rows. For reading, a row with that id decides, and without one an
 * id made only of digits is a team. For sending, a digits id is a team even beside a one-to-one
 * row, while other ids follow their row or default to one-to-one.
 */
#include "im/SessionType.h"
#include "platform/nim/Types.h"
#include "support/TestMain.h"

namespace {

ConversationInfo row(const QString &id, bool isTeam)
{
    ConversationInfo info;
    info.conversationId = id;
    info.isTeam = isTeam;
    return info;
}

} // namespace

class TestSessionType : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("listed"); // -1 no row, 0 one-to-one row, 1 team row
        QTest::addColumn<int>("sending");
        QTest::addColumn<int>("reading");

        const int p2p = nim::kSessionTypeP2P;
        const int team = nim::kSessionTypeTeam;
        QTest::newRow("team id, team row") << "3021456789" << 1 << team << team;
        QTest::newRow("team id, no row") << "3021456789" << -1 << team << team;
        // The one case where the two rules part.
        QTest::newRow("digits id, one-to-one row") << "3021456789" << 0 << team << p2p;
        QTest::newRow("account, one-to-one row") << "u_alice" << 0 << p2p << p2p;
        QTest::newRow("account, no row") << "u_alice" << -1 << p2p << p2p;
        QTest::newRow("account, team row") << "u_alice" << 1 << team << team;
        QTest::newRow("empty id, no row") << "" << -1 << p2p << p2p;
        QTest::newRow("digits and letter, no row") << "12a" << -1 << p2p << p2p;
        // Digits outside 0-9 count too: a check for ASCII digits alone would give one-to-one here
        // and in the next row.
        QTest::newRow("full-width digits, no row")
            << QStringLiteral("１２３") << -1 << team << team;
        QTest::newRow("Arabic-Indic digits, no row") << QStringLiteral("٣٤٥") << -1 << team << team;
        QTest::newRow("digits with space, no row") << "123 456" << -1 << p2p << p2p;
    }

    void rules()
    {
        QFETCH(QString, id);
        QFETCH(int, listed);
        // This unrelated team row catches a lookup that ignores ids: "u_alice" with no row of its
        // own would come out as team.
        QList<ConversationInfo> rows{row(QStringLiteral("other"), true)};
        if (listed >= 0)
            rows.append(row(id, listed == 1));
        QTEST(sendSessionType(rows, id), "sending");
        QTEST(sessionTypeOf(rows, id), "reading");
    }

    void firstRowWithTheIdDecides()
    {
        const QList<ConversationInfo> rows{row(QStringLiteral("42"), false),
                                           row(QStringLiteral("42"), true)};
        QCOMPARE(sessionTypeOf(rows, QStringLiteral("42")), int(nim::kSessionTypeP2P));
        // The id has letters because a digits id such as "42" is a team for sending even when its
        // row is one-to-one.
        const QList<ConversationInfo> accounts{row(QStringLiteral("bob"), false),
                                               row(QStringLiteral("bob"), true)};
        QCOMPARE(sendSessionType(accounts, QStringLiteral("bob")), int(nim::kSessionTypeP2P));
    }
};

NUVARIN_TEST_MAIN(TestSessionType)
#include "tst_sessiontype.moc"
