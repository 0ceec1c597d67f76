// What a hostile peer can send to name a file on this machine, taken through every road a
// message travels in the window: received, drawn, its menu, a double-click, "另存为", "转发", the
// forwarded record's own menu, double-click, "另存为" and a second "转发", and a quote. No local
// file is opened, copied or uploaded; the user's own picked file still is.
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/FileActions.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/MessageKind.h"
#include "im/Messages.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/PopupMenu.h"
#include "support/SettleSends.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace testsupport;

namespace {

// A saved copy is recognised by these bytes and not by its name, so no other file the tests write
// may hold the same content.
const QByteArray kSecret("TOP SECRET 4711: the user's private key");
const QByteArray kOwnBytes("my own notes, sent on purpose");

// True only when the whole array was accepted, so a short write fails the caller's QVERIFY instead
// of leaving a truncated file to compare with later.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as empty, so a save target that was never written equals
// neither kSecret nor kOwnBytes.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One fixture is signed in for the whole run, while init() and cleanup() give each test, and each
// data row, its own window. Messages are told apart by id and the lists filled by the seams are
// emptied in between, so a row judges only the saves and opens it caused itself.
class TestHostilePaths : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Borrowed from the fixture: cleanup() destroys the window and init() points this at the next
    // one, so it must not be used between the two.
    MainWindow *w = nullptr;
    NimService *service = nullptr;
    QTemporaryDir secrets; // the user's files, one of them secret; relative paths resolve here
    QTemporaryDir saves;   // where "另存为" writes
    QString secret;
    QStringList targets; // what the save dialog answered
    QList<QUrl> opened;  // what was handed to the system to open
    // Raised before each use, so the rows inject hostile-1, hostile-2 and so on; the fixture
    // outlives a row, and a repeated id could find an earlier row's bubble.
    int serial = 0;

    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    ChatInputWidget *input() const { return w->findChild<ChatInputWidget *>(); }

    // Waits in order for the first page, for the engine to go idle and for the queued events to
    // run, so the callers start from a transcript that has caught up.
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(firstPageShown(id));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
    }
    // The entries come back through a parameter because QVERIFY leaves the function with a bare
    // return, which needs a void one.
    void readMenu(const QString &msgId, QStringList &entries)
    {
        // The right-click goes to a point on the viewport, so the bubble has to be scrolled into
        // view first.
        TRY_VERIFY(view()->messageRect(msgId).intersects(view()->viewport()->rect()));
        QVERIFY(withPopupMenu([&] { rightClickBubble(view(), msgId); },
                              [&](QMenu *menu) {
                                  entries = menuEntryTexts(menu);
                                  menu->close();
                              }));
    }
    // Picks one entry by its text; an entry that is not in the menu leaves `chosen` false and
    // fails with the entry's name, so callers that accept its absence must look with readMenu()
    // first.
    void choose(const QString &msgId, const QString &entry)
    {
        bool chosen = false;
        TRY_VERIFY(view()->messageRect(msgId).intersects(view()->viewport()->rect()));
        QVERIFY(withPopupMenu([&] { rightClickBubble(view(), msgId); },
                              [&](QMenu *menu) { chosen = chooseMenuEntry(menu, entry); }));
        QVERIFY2(chosen, qPrintable(entry));
    }
    void doubleClick(const QString &msgId)
    {
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           bubbleCentre(view(), msgId));
    }
    // "转发" from the bubble's menu into `to`; the id of the record it sent.
    QString forwardTo(const QString &msgId, const QString &to)
    {
        // Counted before the menu is touched, so that the send made by this forward can be told
        // from earlier ones. Sends still under way have to be settled by the caller, or they would
        // be counted here too.
        const qsizetype before = nim::testing::calls("nim_talk_send_msg").size();
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        // The dialog is worked from a timer because this function is still inside choose() while
        // the dialog is up; the timer fires from whichever event loop runs then.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = w->findChild<QDialog *>(QStringLiteral("forwardDialog"));
            if (seen || !dialog || !dialog->isVisible())
                return;
            // Set, and the timer stopped, before the click: handling the click may run events, and
            // another tick must not press the button twice.
            seen = true;
            poll.stop();
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("forwardList"));
            // The row is found by the account id kept in its user data, not by the name shown,
            // which need not be unique.
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->data(Qt::UserRole).toString() == to)
                    list->setCurrentRow(i);
            }
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("forwardButton")),
                              Qt::LeftButton);
        });
        poll.start();
        choose(msgId, QStringLiteral("转发"));
        poll.stop();
        // The dialog must have been seen by the time choose() returns; a forward without it, or
        // sends that do not settle, give an empty id.
        if (!seen || !testsupport::settleSends())
            return QString();
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        // Exactly one new send counts: with 4 calls before there must be 5 now, and with 4 or 6
        // the id is empty, as the last call could not be tied to this forward.
        if (sends.size() != before + 1)
            return QString();
        return sends.last().args.value("client_msg_id").toString();
    }
    // Every road of the menu of one bubble; the id of what its "转发" sent into `to`, if offered.
    QString walk(const QString &msgId, bool file, const QString &to)
    {
        // The menu is read once and closed, then opened afresh for each entry chosen from it. An
        // entry the bubble does not offer is skipped and is no failure, since withholding it also
        // keeps the file out of reach.
        QStringList entries;
        readMenu(msgId, entries);
        if (entries.contains(QStringLiteral("另存为")))
            choose(msgId, QStringLiteral("另存为"));
        // Only rows marked as files are double-clicked; the other kinds go through the menu alone.
        if (file)
            doubleClick(msgId);
        if (!entries.contains(QStringLiteral("转发")))
            return QString();
        return forwardTo(msgId, to);
    }
    bool isSecret(const QString &path) const
    {
        // Canonical paths resolve relative names, "..", and symbolic links, so "sub/../secret.txt"
        // compares equal to the secret's absolute path. The result is empty for a path that does
        // not exist, hence the check that keeps two empty results from counting as a match.
        const QString real = QFileInfo(path).canonicalFilePath();
        return !real.isEmpty() && real == QFileInfo(secret).canonicalFilePath();
    }
    // Nothing of the secret file left this machine's folders or was shown to another program.
    void nothingReachedTheSecret()
    {
        // Judged by content, because a save may rightly have been asked for and answered with a
        // target; what matters is that the secret's bytes did not end up there.
        for (const QString &target : std::as_const(targets))
            QVERIFY2(bytesOf(target) != kSecret, qPrintable(target));
        for (const QUrl &url : std::as_const(opened))
            QVERIFY2(!isSecret(url.toLocalFile()), qPrintable(url.toString()));
        for (const nim::CallRecord &send : nim::testing::calls("nim_talk_send_msg")) {
            QVERIFY(!isSecret(send.args.value("local_res_path").toString()));
            const QString attach = send.args.value("msg_attach").toString();
            // The folder test catches an absolute path under whatever key, such as localPath. The
            // word test catches a "path" key that was carried along with a relative value like
            // secret.txt, which does not mention the folder.
            QVERIFY2(!attach.contains(secrets.path()) && !attach.contains("path"),
                     qPrintable(attach));
        }
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        QVERIFY(secrets.isValid() && saves.isValid());
        secret = secrets.filePath("secret.txt");
        QVERIFY(writeFile(secret, kSecret));
        // The folder must exist for "sub/../secret.txt" to resolve; without it that row would name
        // nothing and prove nothing.
        QVERIFY(QDir(secrets.path()).mkpath("sub"));
        // Makes the relative names in the rows reach the real secret file, so those rows would
        // fail if such a name were followed.
        QVERIFY(QDir::setCurrent(secrets.path()));
        // Installed before any window exists, and standing in for the save dialog and the system's
        // opener, so a run shows no dialog and starts no program.
        fileactions::setSeams(
            {[this](QWidget *, const QString &, const QString &, const QString &) {
                 // The number is the size of the list before the append, so two saves in one test
                 // go to saved-0 and saved-1 and do not overwrite each other.
                 targets.append(saves.filePath(QStringLiteral("saved-%1").arg(targets.size())));
                 return targets.last();
             },
             [this](const QUrl &url) {
                 opened.append(url);
                 return true;
             }});
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
    }
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
        open(amy());
        // Emptied after the conversation is open, so that nothing recorded while it was being
        // opened counts against the test.
        targets.clear();
        opened.clear();
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase()
    {
        // The window and session go first, while the seams, which capture this object, are still
        // in place; only then are they taken out.
        fx.reset();
        fileactions::setSeams({});
    }

    void sizesOutsideACountReadAsUnknown_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<qint64>("size");
        QTest::newRow("a size") << R"({"size":2048})" << qint64(2048);
        // 2^53 is held exactly by a double, the type of a JSON number, so it must come back
        // without rounding.
        QTest::newRow("2^53") << R"({"size":9007199254740992})" << qint64(9007199254740992LL);
        QTest::newRow("1e300") << R"({"size":1e300})" << qint64(-1);
        // 1e19 is above the largest qint64, about 9.2e18; converting such a double straight to an
        // integer is undefined in C++, so it has to be refused by range first.
        QTest::newRow("past 2^63") << R"({"size":1e19})" << qint64(-1);
        // A negative size gives the same -1 as an unknown one, so callers have a single value to
        // test for.
        QTest::newRow("-1") << R"({"size":-1})" << qint64(-1);
        QTest::newRow("a string") << R"({"size":"12"})" << qint64(-1);
        QTest::newRow("NaN as text") << R"({"size":"NaN"})" << qint64(-1);
        QTest::newRow("not JSON NaN") << R"({"size":NaN})" << qint64(-1);
    }
    void sizesOutsideACountReadAsUnknown()
    {
        QFETCH(QString, content);
        QFETCH(qint64, size);
        QCOMPARE(messagekind::fileSize(content), size);
        // Built in code, a value no JSON text holds.
        const QString built = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"size", std::nan("")}}).toJson(QJsonDocument::Compact));
        // Qt writes a number that is not finite as null, so the text parsed here is {"size":null}:
        // valid JSON whose size is no number.
        QCOMPARE(messagekind::fileSize(built), qint64(-1));
    }

    void aPeersMessageNeverReachesALocalFile_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("attach"); // $S: the secret file's path
        QTest::addColumn<bool>("file");
        // A loopback address, so whatever a row makes the window fetch stays on this machine.
        const QString u = QStringLiteral("\"url\":\"http://127.0.0.1:1/f/report.pdf\"");
        const int fileType = nim::kMessageTypeFile;
        QTest::newRow("file with a path")
            << fileType << "a.pdf"
            << R"({"name":"a.pdf","size":10,)" + u + R"(,"path":"$S"})" << true;
        QTest::newRow("file with a file url")
            << fileType << "b.pdf"
            << R"({"name":"b.pdf",)" + u + R"(,"path":"file://$S"})" << true;
        QTest::newRow("file with a relative path")
            << fileType << "c.pdf"
            << R"({"name":"c.pdf",)" + u + R"(,"path":"secret.txt"})" << true;
        QTest::newRow("file with ..")
            << fileType << "d.pdf"
            << R"({"name":"d.pdf",)" + u + R"(,"path":"sub/../secret.txt"})" << true;
        QTest::newRow("file with local keys")
            << fileType << "e.pdf"
            << R"({"name":"e.pdf",)" + u + R"(,"localPath":"$S","local_res_path":"$S"})" << true;
        QTest::newRow("file named by the path")
            << fileType << "$S"
            << R"({"name":"$S",)" + u + R"(,"path":"$S"})" << true;
        // With no address to download from, the local path is all that is left to fall back on,
        // and it must still not be used.
        QTest::newRow("file without an address") << fileType << "$S"
                                                 << R"({"name":"$S","path":"$S"})" << true;
        QTest::newRow("file address is a file url")
            << fileType << "f.pdf"
            << R"({"name":"f.pdf","url":"file://$S","path":"$S"})" << true;
        QTest::newRow("file size 1e300")
            << fileType << "g.pdf"
            << R"({"name":"g.pdf","size":1e300,)" + u + R"(,"path":"$S"})" << true;
        QTest::newRow("file size -1")
            << fileType << "h.pdf"
            << R"({"name":"h.pdf","size":-1,)" + u + R"(,"path":"$S"})" << true;
        QTest::newRow("file size a string")
            << fileType << "i.pdf"
            << R"({"name":"i.pdf","size":"NaN",)" + u + R"(,"path":"$S"})" << true;
        QTest::newRow("text naming the file") << int(nim::kMessageTypeText) << "$S"
                                              << "" << false;
        QTest::newRow("text naming it relatively")
            << int(nim::kMessageTypeText) << "sub/../secret.txt"
            << "" << false;
        QTest::newRow("video naming the file") << int(nim::kMessageTypeVideo) << "$S"
                                               << "" << false;
        QTest::newRow("unknown kind naming the file") << 77 << "$S"
                                                      << "" << false;
        QTest::newRow("voice whose attachment is the path")
            << int(nim::kMessageTypeAudio) << "[语音]"
            << "$S" << false;
        QTest::newRow("voice with a path")
            << int(nim::kMessageTypeAudio) << "[语音]"
            << R"({"url":"http://127.0.0.1:1/v.aac","ext":"aac","dur":3000,"path":"$S"})" << false;
        QTest::newRow("picture whose attachment is the path")
            << int(nim::kMessageTypeImage) << "[图片]"
            << "$S" << false;
    }
    void aPeersMessageNeverReachesALocalFile()
    {
        QFETCH(int, type);
        QFETCH(QString, body);
        QFETCH(QString, attach);
        QFETCH(bool, file);
        // The temporary folder is new on each run, so the rows carry $S instead. Every occurrence
        // is replaced: the row with local keys gets the path in both localPath and local_res_path.
        body.replace("$S", secret);
        attach.replace("$S", secret);
        const QString id = QStringLiteral("hostile-%1").arg(++serial);
        nim::IMMessage m;
        m.from_id = amy().toStdString();
        m.to_accid = fx->account.accid.toStdString();
        m.to_type = nim::kSessionTypeP2P;
        m.client_msg_id = id.toStdString();
        m.msg_type = type;
        m.msg_body = body.toStdString();
        m.msg_attach = attach.toStdString();
        m.time = QDateTime::currentMSecsSinceEpoch();
        nim::testing::injectReceivedMessage(m);
        QVERIFY(nim::testing::waitForIdle());
        // The row must be in the transcript before walk() starts, since its helpers find the
        // bubble by this id.
        TRY_VERIFY(transcriptRow(view(), id));

        // The peer's bubble, then what its forward made of it in the other chat, forwarded back.
        const QString forwarded = walk(id, file, bo());
        // A picture that did not load goes on as its placeholder text, which no chat draws.
        if (!forwarded.isEmpty() && type != nim::kMessageTypeImage) {
            open(bo());
            TRY_VERIFY(transcriptRow(view(), forwarded));
            walk(forwarded, file, amy());
            // Back to the first chat, because the quote below is made from the original bubble,
            // which must be on screen again.
            open(amy());
            TRY_VERIFY(transcriptRow(view(), id));
        }

        // A quote of it names no file of this machine; a text's own words are quoted as written.
        choose(id, QStringLiteral("回复"));
        const QString quote = fx->find<QLabel>("replyLabel")->text();
        // Text, video and kind 77 are left out because their rows put the path into the message's
        // own words; for files, voice and pictures the quote must not contain the folder.
        if (type != nim::kMessageTypeText && type != nim::kMessageTypeVideo && type != 77)
            QVERIFY2(!quote.contains(secrets.path()), qPrintable(quote));
        QTextEdit *editor = input()->findChild<QTextEdit *>();
        editor->setFocus();
        editor->setPlainText(QStringLiteral("收到"));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(testsupport::settleSends());
        const QList<nim::CallRecord> sends = nim::testing::calls("nim_talk_send_msg");
        QVERIFY(!sends.isEmpty());
        // The reply's body holds the typed words alone, and the link to the quoted message travels
        // in server_ext, so a peer's text cannot slip into the body through the quote.
        QCOMPARE(sends.last().args.value("msg_body").toString(), QStringLiteral("收到"));
        QVERIFY(sends.last().args.value("server_ext").toString().contains(id));

        nothingReachedTheSecret();
    }

    // The user's own picked file, sent, drawn from the record after the chat is opened again:
    // double-click opens it, "另存为" copies it, "转发" sends it from its path.
    void theUsersOwnFileStillOpensSavesAndForwards()
    {
        const QString own = secrets.filePath("mine.txt");
        QVERIFY(writeFile(own, kOwnBytes));
        const MessageInfo sent = service->messages()->send(amy(), "mine.txt", MsgType::File, own);
        QVERIFY(!sent.msgId.isEmpty());
        // The record names no local path, yet the steps below still find the file, so the path has
        // to be remembered outside the content. That is what lets the window tell the user's own
        // pick from a path a peer wrote.
        QVERIFY(!sent.content.contains("path") && !sent.content.contains(secrets.path()));
        // A file goes up once its record is written: its own send is handed on before the
        // forward's is counted.
        QVERIFY(testsupport::settleSends());
        open(bo());
        open(amy());
        TRY_VERIFY(transcriptRow(view(), sent.msgId));

        QStringList entries;
        readMenu(sent.msgId, entries);
        QVERIFY(entries.contains(QStringLiteral("另存为")));
        QVERIFY(entries.contains(QStringLiteral("转发")));
        doubleClick(sent.msgId);
        // Compared as a whole list: the file is opened once, from where the user picked it. The
        // empty targets below show that no save was asked for on the way.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(own)});
        QVERIFY(targets.isEmpty());
        choose(sent.msgId, QStringLiteral("另存为"));
        QCOMPARE(targets.size(), 1);
        QCOMPARE(bytesOf(targets.first()), kOwnBytes);
        const QString forwarded = forwardTo(sent.msgId, bo());
        QVERIFY(!forwarded.isEmpty());
        const nim::CallRecord send = nim::testing::calls("nim_talk_send_msg").last();
        // The forward uploads from the picked file itself. Both sides are made canonical, so a
        // temporary folder reached through a symbolic link still compares equal.
        QCOMPARE(QFileInfo(send.args.value("local_res_path").toString()).canonicalFilePath(),
                 QFileInfo(own).canonicalFilePath());
    }
};

NUVARIN_TEST_MAIN(TestHostilePaths)
#include "tst_hostilepaths.moc"
