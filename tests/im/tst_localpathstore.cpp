// The file the user picked for an own message survives a restart in the message store, and only
// there: never for someone else's message, never lost to the IM layer's copy of the message, and
// a file of the earlier layout gains the column with every row kept.
#include "im/MessageStore.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace {

MessageStore &store()
{
    return MessageStore::instance();
}

MessageInfo fileRecord(const QString &id, const QString &sender, bool self, const QString &content,
                       const QString &localPath = QString())
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = QStringLiteral("amy");
    m.senderId = sender;
    m.isSelf = self;
    m.time = QDateTime::fromMSecsSinceEpoch(1000 + id.size());
    m.kind = MessageKind::File;
    m.content = content;
    m.localPath = localPath;
    m.status = self ? QStringLiteral("sent") : QStringLiteral("received");
    return m;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// "id|localPath|content" of the stored page of "amy".
QStringList stored()
{
    QStringList rows;
    for (const MessageInfo &m : store().loadPage(QStringLiteral("amy"), 0, 50))
        rows << m.msgId + '|' + m.localPath + '|' + m.content;
    return rows;
}

// The table as files written before the local path was kept have it.
const char *const kTableWithoutLocalPath =
    "CREATE TABLE msg ( id TEXT NOT NULL, session_id TEXT NOT NULL, seq INTEGER NOT NULL, "
    "sender_id TEXT NOT NULL DEFAULT '', receiver_id TEXT NOT NULL DEFAULT '', content TEXT NOT "
    "NULL DEFAULT '', msg_type TEXT NOT NULL DEFAULT 'text', is_self INTEGER NOT NULL DEFAULT 0, "
    "duration INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'received', effect TEXT "
    "NOT NULL DEFAULT '', reply_id TEXT NOT NULL DEFAULT '', reply_from TEXT NOT NULL DEFAULT '', "
    "reply_content TEXT NOT NULL DEFAULT '', mentioned TEXT NOT NULL DEFAULT '', is_mention_all "
    "INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (session_id, sender_id, id))";

} // namespace

class TestLocalPathStore : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { store().close(); }

    void ownPathSurvivesARestartAndNoOneElsesIsKept()
    {
        QVERIFY(store().open("paths"));
        const QString attachment = json({{"name", "a.pdf"}, {"size", 3}});
        store().enqueueAll({fileRecord("own", "me", true, attachment, "/home/me/a.pdf"),
                            fileRecord("peer", "amy", false, attachment, "/home/me/.ssh/id")});
        store().close();
        QVERIFY(store().open("paths"));
        QCOMPARE(stored(),
                 (QStringList{"own|/home/me/a.pdf|" + attachment, "peer||" + attachment}));

        // The IM layer's copy of the sent message knows no local path: the stored one stays,
        // whether the first is still queued or already written.
        const QString served = json({{"name", "a.pdf"}, {"size", 3}, {"url", "http://h/f/1"}});
        store().enqueue(fileRecord("own", "me", true, served));
        store().close();
        QVERIFY(store().open("paths"));
        QCOMPARE(stored().first(), "own|/home/me/a.pdf|" + served);
        store().enqueue(fileRecord("queued", "me", true, attachment, "/home/me/b.pdf"));
        store().enqueue(fileRecord("queued", "me", true, served));
        QCOMPARE(stored().last(), "queued|/home/me/b.pdf|" + served);
    }

    // Own file records of the earlier version held their picked path in the attachment; a
    // peer's, or what that version sent on by address, are left as they are, their path unread.
    void earlierOwnRecordsGiveUpTheirPath_data()
    {
        QTest::addColumn<bool>("self");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("localPath");
        QTest::addColumn<QString>("contentRead");
        const QString own = json({{"name", "a.pdf"}, {"path", "/home/me/a.pdf"}, {"size", 3}});
        QTest::newRow("own file") << true << own << "/home/me/a.pdf"
                                  << json({{"name", "a.pdf"}, {"size", 3}});
        QTest::newRow("a peer's file") << false << own << "" << own;
        const QString sentOn =
            json({{"name", "a.pdf"}, {"path", "/home/me/.ssh/id"}, {"url", "http://h/f/1"}});
        QTest::newRow("own forward of a peer's file") << true << sentOn << "" << sentOn;
        const QString odd = json({{"name", "a.pdf"}, {"path", 7}});
        QTest::newRow("a path that is no text") << true << odd << "" << odd;
    }
    void earlierOwnRecordsGiveUpTheirPath()
    {
        QFETCH(bool, self);
        QFETCH(QString, content);
        QFETCH(QString, localPath);
        QFETCH(QString, contentRead);
        QVERIFY(store().open("earlier"));
        QVERIFY(store().clearSession("amy"));
        store().enqueue(fileRecord("f1", self ? "me" : "amy", self, content));
        store().close();
        QVERIFY(store().open("earlier"));
        QCOMPARE(stored(), QStringList{"f1|" + localPath + '|' + contentRead});
    }

    void fileWithoutTheColumnGainsItWithEveryRow()
    {
        {
            QSqlDatabase old = QSqlDatabase::addDatabase("QSQLITE", "without-column");
            old.setDatabaseName(testsupport::storeFilePath("before"));
            QVERIFY(old.open());
            QSqlQuery q(old);
            QVERIFY(q.exec(kTableWithoutLocalPath));
            QVERIFY2(q.exec("INSERT INTO msg (id, session_id, seq, sender_id, content, msg_type, "
                            "is_self, status) VALUES ('m1','amy',5,'me','{\"name\":\"a.pdf\"}',"
                            "'file',1,'sending')"),
                     qPrintable(q.lastError().text()));
            q.finish();
            old.close();
        }
        QSqlDatabase::removeDatabase("without-column");

        QVERIFY(store().open("before"));
        QCOMPARE(stored(), QStringList{"m1||{\"name\":\"a.pdf\"}"});
        store().enqueue(fileRecord("m2", "me", true, "{}", "/home/me/b.pdf"));
        store().close();
        QVERIFY(store().open("before"));
        QCOMPARE(stored(), (QStringList{"m1||{\"name\":\"a.pdf\"}", "m2|/home/me/b.pdf|{}"}));
        QCOMPARE(testsupport::rowsOnDisk("before"), 2);
    }
};

NUVARIN_TEST_MAIN(TestLocalPathStore)
#include "tst_localpathstore.moc"
