// Files between people, end to end: a file a friend sends from a process of her own reaches the
// chat as a file bubble with its size, is saved from the bubble's menu with its bytes unchanged,
// is forwarded to a third person who can fetch the same bytes, and a file the user sends reaches
// the friend whole; the sizes read the same after a restart, when the records come back from the
// store.
#include "app/NimService.h"
#include "chatview/FileActions.h"
#include "chatview/MessageDisplayWidget.h"
#include "devserver/FakeBackend.h"
#include "devserver/ImServer.h"
#include "mainwindow/ChatPage.h"
#include "platform/nim/testing.h"
#include "support/ImPeer.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace testsupport;

namespace {

// The same number is sent as the "type" in amySends and looked for in the events both peers
// receive, so the two sides have to agree on it.
constexpr int kFileType = 6; // the IM layer's file message

// Tests compare digests instead of contents, so a mismatch reports two strings of 32 hex digits
// and not kilobytes of binary.
QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// A file that cannot be opened gives a marker, not an empty array, so it cannot pass for a file
// that was written empty.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Bytes nobody would guess: every value, in an order of their own.
QByteArray content(int size, int seed)
{
    QByteArray bytes(size, '\0');
    // The multiplier is odd, so i * 131 runs through all 256 values before repeating, and i >> 7
    // moves the pattern on by one every 128 bytes. With seed 3, byte 0 is 51 and byte 256 is 53,
    // so neighbouring blocks differ and a swapped or doubled block changes the digest.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + (i >> 7)) & 0xff);
    return bytes;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and these build on one another: the first
// receives and saves Amy's files and leaves her chat open, later ones open, forward and look up
// the same messages. Moving one, or running it alone, takes away what it relies on.
class TestFileTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<MainWindowFixture> fx;
    std::unique_ptr<ImServer> im;
    ImPeer amyPeer;
    ImPeer boPeer;
    QByteArray smallBytes = QByteArray("hello note\n"); // 11 bytes
    QByteArray bigBytes = content(48 * 1024, 3);
    // The seam reads this at the moment a save is asked for, so a test sets it before it chooses
    // "另存为".
    QString answer; // what the save dialog answers

    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    QListView *list() const { return fx->find<QListView>("conversationList"); }

    // Returns an empty path if the file cannot be opened or written in full. The file closes on
    // leaving the function, so buffered bytes are on disk before the caller passes the path on.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // Amy sends a file from her process; true once the server took it.
    bool amySends(const QString &id, const QString &path)
    {
        amyPeer.command({{"cmd", "send"},
                         {"to", fx->account.accid},
                         {"id", id},
                         {"type", kFileType},
                         {"body", QFileInfo(path).fileName()},
                         {"path", path}});
        // Matching on the id keeps the ack of an earlier send, such as the greeting in
        // initTestCase, from being taken for this one.
        const QJsonObject ack = amyPeer.waitFor(
            "ack", [&](const QJsonObject &e) { return e.value("id").toString() == id; }, 20000);
        return ack.value("code").toInt() == int(nim::kResSuccess);
    }

    void openChat(const QString &conversationId)
    {
        // indexOf gives -1 for a conversation the list does not show. The failed check then leaves
        // this helper, while the calling test goes on to its next line.
        const int row = shownConversationIds(list()).indexOf(conversationId);
        QVERIFY(row >= 0);
        // Emitting the signal takes the path of a click without needing the row to be scrolled
        // into view.
        emit list()->clicked(rowIndex(list(), row));
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(fx->find<QLabel>("chatTitleLabel")->isVisible());
    }

    // The bytes at an address of the IM server's store, as the account with that token reads
    // them; empty on any failure.
    QByteArray fetch(const QString &url, const QByteArray &token)
    {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(url)};
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = network.get(request);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's context object, so a reply that comes in time ends the loop and
        // the pending timer is dropped with it.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a hang limit only
        loop.exec();
        // Both conditions are needed: a reply cut off by the time limit still reports NoError, and
        // only isFinished tells it from a complete one.
        const QByteArray bytes = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                     ? reply->readAll()
                                     : QByteArray();
        reply->deleteLater();
        return bytes;
    }

    // The menu of the message's bubble, as a right-click opens it: its entries, after `act`.
    QStringList withMenu(const QString &msgId, const std::function<void(QMenu *)> &act)
    {
        QStringList entries;
        const bool opened = withPopupMenu([&] { rightClickBubble(view(), msgId); },
                                          [&](QMenu *menu) {
                                              // The texts are read before act runs, since choosing
                                              // an entry may close the menu.
                                              entries = menuEntryTexts(menu);
                                              act(menu);
                                          });
        // The marker keeps a menu that never opened from looking like one that merely lacks an
        // entry.
        return opened ? entries : QStringList{QStringLiteral("<no menu>")};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        fx = std::make_unique<MainWindowFixture>();
        fx->addFriendAccounts();
        im = std::make_unique<ImServer>(&fx->login.backend, dir.path() + "/im.sqlite");
        QVERIFY(im->isOpen());
        for (const FakeFriend &peer : std::as_const(fx->friends))
            im->addCard({{"accid", peer.accid}, {"name", peer.nickName}});
        im->addCard({{"accid", fx->account.accid}, {"name", fx->account.nickname}});
        // Set once the server has an address and before fx->signIn(). The peers do not depend on
        // it: they are given the address directly.
        qputenv("NUVARIN_IM_SERVER", im->url().toUtf8());
        // The "tk-" + accid form of the token is used again when fetch reads a file as Bo or Amy.
        QCOMPARE(amyPeer.signIn(im->url(), amy(), "tk-" + amy(), dir.path() + "/amy"),
                 int(nim::kResSuccess));
        QCOMPARE(boPeer.signIn(im->url(), bo(), "tk-" + bo(), dir.path() + "/bo"),
                 int(nim::kResSuccess));
        // Both write first, so the login finds both conversations.
        for (ImPeer *peer : {&amyPeer, &boPeer}) {
            const QString id = peer == &amyPeer ? QStringLiteral("amy-0") : QStringLiteral("bo-0");
            peer->command(
                {{"cmd", "send"}, {"to", fx->account.accid}, {"id", id}, {"body", "你好"}});
            QCOMPARE(peer->waitFor("ack").value("code").toInt(), int(nim::kResSuccess));
        }
        QVERIFY(fx->signIn());
        QVERIFY(fx->freshWindow());
        // The first function stands in for the save dialog and returns the path in answer; the
        // second stands in for opening a file and just reports success.
        fileactions::setSeams({[this](QWidget *, const QString &, const QString &,
                                      const QString &) { return answer; },
                               [](const QUrl &) { return true; }});
    }

    void cleanupTestCase()
    {
        // The seams hold a pointer to this object, so they go first. The window follows, and the
        // wait lets outstanding work settle while the server is still there to reply.
        fileactions::setSeams({});
        fx->window.reset();
        QVERIFY(nim::testing::waitForIdle());
        fx.reset();
        im.reset();
        qputenv("NUVARIN_IM_SERVER", QByteArray());
    }

    void receivedFileIsSavedWithItsBytes()
    {
        QVERIFY(amySends(QStringLiteral("amy-small"), writeFile("note.txt", smallBytes)));
        QVERIFY(amySends(QStringLiteral("amy-big"), writeFile("big.bin", bigBytes)));
        openChat(amy());
        // Waiting for the later of the two files is enough: the small one was acknowledged before
        // the big one was sent.
        TRY_VERIFY(transcriptRowIds(view()).contains("amy-big"));

        // File bubbles with their names and sizes, never a text's.
        const QString small = shownText(transcriptRow(view(), "amy-small"));
        // 11 bytes must be given in bytes; in whole kilobytes they would read "0 KB".
        QVERIFY2(small.contains("note.txt") && small.contains("11 B"), qPrintable(small));
        QVERIFY2(!small.contains("📎") && !small.contains("0 KB"), qPrintable(small));
        const QString big = shownText(transcriptRow(view(), "amy-big"));
        QVERIFY2(big.contains("big.bin") && big.contains("48 KB"), qPrintable(big));
        saveScreenshot(view(), QStringLiteral("filetransfer-received-bubbles"));

        // The menu of a received file: no text's "复制", but "另存为" and "转发".
        answer = dir.filePath("saved-note.txt");
        // Kept outside the callback because a failed check in there leaves just the callback; a
        // null picture afterwards shows that it did not run.
        QImage menuShot;
        const QStringList entries = withMenu("amy-small", [&](QMenu *menu) {
            menuShot = saveScreenshot(menu, QStringLiteral("filetransfer-received-menu"));
            QVERIFY(chooseMenuEntry(menu, QStringLiteral("另存为")));
        });
        QVERIFY(!menuShot.isNull());
        QVERIFY2(entries.contains("另存为") && entries.contains("转发") &&
                     !entries.contains("复制"),
                 qPrintable(entries.join(',')));
        // Downloaded with the session's token, written unchanged.
        TRY_VERIFY(QFile::exists(answer));
        // The file can exist before its last bytes are written, so the comparison is retried and
        // not made once.
        TRY_COMPARE(md5(bytesOf(answer)), md5(smallBytes));

        // A path of its own, so that the file saved before cannot satisfy the wait below.
        answer = dir.filePath("saved-big.bin");
        withMenu("amy-big", [](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("另存为")); });
        TRY_VERIFY(QFile::exists(answer) && bytesOf(answer).size() == bigBytes.size());
        QCOMPARE(md5(bytesOf(answer)), md5(bigBytes));
    }

    void doubleClickOpensTheSavedCopy()
    {
        QUrl opened;
        // The opener now records the address it is given. The save answer is still saved-big.bin
        // from the test before, the very path expected below.
        fileactions::setSeams({[this](QWidget *, const QString &, const QString &,
                                      const QString &) { return answer; },
                               [&opened](const QUrl &url) {
                                   opened = url;
                                   return true;
                               }});
        const QPoint at = bubbleCentre(view(), "amy-big");
        QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, at);
        TRY_COMPARE(opened, QUrl::fromLocalFile(dir.filePath("saved-big.bin")));
        // No selectable copy of a text over the bubble.
        QVERIFY(!view()->findChild<QWidget *>(QStringLiteral("textSelection")));
    }

    void forwardedFileReachesTheThirdPersonWhole()
    {
        bool picked = false;
        QTimer poll;
        poll.setInterval(10);
        // The dialog has to be answered while withMenu is still running, so a timer looks for it
        // from within the event loop and is started before the menu opens.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = fx->window->findChild<QDialog *>(QStringLiteral("forwardDialog"));
            if (picked || !dialog || !dialog->isVisible())
                return;
            // Set before the click, so a tick that arrives while the click is being handled does
            // not choose again.
            picked = true;
            auto *targets = dialog->findChild<QListWidget *>(QStringLiteral("forwardList"));
            for (int i = 0; i < targets->count(); ++i) {
                if (targets->item(i)->data(Qt::UserRole).toString() == bo())
                    targets->setCurrentRow(i);
            }
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("forwardButton")),
                              Qt::LeftButton);
        });
        poll.start();
        withMenu("amy-big", [](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("转发")); });
        poll.stop();
        QVERIFY(picked);

        // Bo hears a file message, not a text, and may fetch its bytes.
        const QJsonObject arrived = boPeer.waitFor(
            "msg", [](const QJsonObject &e) { return e.value("type").toInt() == kFileType; },
            20000);
        QCOMPARE(arrived.value("type").toInt(), kFileType);
        // The attachment is JSON text inside the JSON event and is parsed a second time. Malformed
        // text gives an empty object, which fails the name check.
        const QJsonObject attach =
            QJsonDocument::fromJson(arrived.value("attach").toString().toUtf8()).object();
        QCOMPARE(attach.value("name").toString(), QStringLiteral("big.bin"));
        // Read with Bo's own token, which shows that his account may fetch the file. A failed
        // fetch is empty and so has another digest.
        QCOMPARE(md5(fetch(attach.value("url").toString(), "tk-" + bo().toUtf8())), md5(bigBytes));
    }

    void ownFileReachesTheFriendWhole()
    {
        const QString path = writeFile("mine.dat", content(3000, 9));
        auto *page = fx->window->findChild<ChatPage *>();
        QVERIFY(page);
        // The call names no recipient: the file goes to the chat left open, which is Amy's.
        page->sendFileByPath(path);
        const QJsonObject arrived = amyPeer.waitFor(
            "msg", [](const QJsonObject &e) { return e.value("type").toInt() == kFileType; },
            20000);
        const QJsonObject attach =
            QJsonDocument::fromJson(arrived.value("attach").toString().toUtf8()).object();
        QCOMPARE(attach.value("name").toString(), QStringLiteral("mine.dat"));
        QCOMPARE(md5(fetch(attach.value("url").toString(), "tk-" + amy().toUtf8())),
                 md5(content(3000, 9)));
        // The id Amy received is also the id of the row in the sender's transcript, so it finds
        // the bubble there.
        const QString ownId = arrived.value("id").toString();
        const QString shown = shownText(transcriptRow(view(), ownId));
        // 3000 / 1024 is 2.93, shown with one decimal.
        QVERIFY2(shown.contains("mine.dat") && shown.contains("2.9 KB"), qPrintable(shown));
    }

    void sizesStayAfterARestart()
    {
        // The last message Amy heard is the file sent by the test before; nothing has been sent to
        // her since.
        const QString ownId = amyPeer.events("msg").last().value("id").toString();
        QVERIFY(nim::testing::waitForIdle());
        // A new window over an empty memory: the chat's records come back from the store.
        QVERIFY(fx->freshWindow());
        openChat(amy());
        TRY_VERIFY(transcriptRowIds(view()).contains("amy-big"));
        QVERIFY(shownText(transcriptRow(view(), "amy-small")).contains("11 B"));
        QVERIFY(shownText(transcriptRow(view(), "amy-big")).contains("48 KB"));
        const QString own = shownText(transcriptRow(view(), ownId));
        QVERIFY2(own.contains("mine.dat") && own.contains("2.9 KB"), qPrintable(own));
    }
};

NUVARIN_TEST_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
