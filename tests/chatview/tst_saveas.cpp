/*
 * Follows saving from a message bubble to the bytes on disk. A function set through
 * fileactions::setSeams stands in for the save dialog: it notes the proposed start path in asked
 * and returns answer, so a test sets answer first, then picks the menu entry and looks at the
 * target file and the toasts. Local sources lie in a temporary folder; remote ones come from a
 * server on the local host, and their replies have to be waited for. Folder and server last for
 * the whole run, while view, answers and dialog function are renewed for each test.
 */
#include "support/Bubbles.h"
#include "support/PopupMenu.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/FileActions.h"
#include "chatview/ImagePreviewDialog.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/SaveAs.h"
#include "core/FileChooser.h"
#include "core/LimitedDownloader.h"
#include "core/PrivateFiles.h"
#include "devserver/FakeBackend.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

namespace bubbles = testsupport::bubbles;

// Saving a message's file: the proposed names, and a copy that never destroys data. The view's
// saveAs is reached the way the bubble menu reaches it.
class TestSaveAs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void proposal_data();
    void proposal();
    void localCopyReplacesAnExistingTarget();
    void targetThatIsTheSourceKeepsTheFile_data();
    void targetThatIsTheSourceKeepsTheFile();
    void failedCopyKeepsTheOldFileAndSaysSo();
    void confirmedNameIsTheNameWritten();
    void remoteDownloadIsSavedUnderTheChosenName();
    void failedDownloadKeepsTheOldFileAndSaysSo();
    void cancelWritesNothing();
    void aSavedCopyOpensForItsOwnMessageOnly_data();
    void aSavedCopyOpensForItsOwnMessageOnly();
    void aNewFileTakesTheUsualModesAReplacedOneKeepsItsOwn();
    void pictureProposesItsSentNameInThePicturesFolder_data();
    void pictureProposesItsSentNameInThePicturesFolder();
    void viewerProposesTheSentNameInThePicturesFolder_data();
    void viewerProposesTheSentNameInThePicturesFolder();

private:
    QString makeFile(const QString &name, const QByteArray &bytes);
    // A picture kept under its message's id, shown with the record's content.
    void showKeptPicture(const QString &recordContent);
    void waitAtBottom();
    QString url(const QString &name) const;
    // A peer's file bubble for a file the test's server serves, at the bottom of the view.
    void showPeerFile(const QString &msgId, const QString &senderId, const QString &name);
    void saveAs(const QString &content, MessageKind kind);
    QStringList toasts() const;

    // Listens from initTestCase on; routes added by one test stay in place for the later ones.
    FakeBackend server;
    // Shared by all tests and not emptied between them, so a test that needs a target to be absent
    // must use a fresh name or remove the file.
    QTemporaryDir dir;
    MessageDisplayWidget *view = nullptr;
    // Empty means the person cancelled.
    QString answer;    // what the save dialog answers
    QStringList asked; // the start paths it was opened with
    // Called while the dialog counts as open, after the start path is noted and before the answer
    // is returned, so a test can change files in between.
    std::function<void()> whileAsking;
};

namespace {

// Passed to propose in place of the current time, so generated names end in the known
// 20260312_090507.
const QDateTime kNow(QDate(2026, 3, 12), QTime(9, 5, 7));

// Returns a list of one, so comparing it with toasts() also checks that no second toast is there.
QStringList savedToast(const QString &target)
{
    return {QStringLiteral("已保存到 ") + QDir::toNativeSeparators(target)};
}

// Gives a marker for a file that cannot be opened, so a missing file is not mistaken for an empty
// one and shows up as such in a failed comparison.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The file on disk is called 0f3a9c.png while the record carries another name, so a test can tell
// which of the two is proposed. Its bytes are no real picture, which is why append is handed a
// pixmap.
void TestSaveAs::showKeptPicture(const QString &recordContent)
{
    const QString kept = makeFile("0f3a9c.png", "png bytes");
    BubbleSpec picture = bubbles::localImage("pic", false, QDateTime::currentDateTime(), kept);
    // Replaces only the record's content after localImage has built the bubble from the kept path;
    // the tests then expect the bytes of the kept file to be copied.
    picture.content = recordContent;
    view->append(picture, QPixmap(8, 8));
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    waitAtBottom();
}

// Needed before any click, because clicks go to a bubble's position and a scroll still to come
// would move the bubble away from it.
void TestSaveAs::waitAtBottom()
{
    // The coalesced scroll to the bottom has run and left the view there.
    auto *scroll = view->findChild<QTimer *>(QStringLiteral("scrollToBottomTimer"));
    // The timer is found by its object name, so renaming it in the view makes this check fail.
    QVERIFY(scroll);
    TRY_VERIFY(!scroll->isActive() &&
               view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum());
}

// Serves for sources and for targets that exist beforehand; a file already there under the name is
// emptied first.
QString TestSaveAs::makeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

QString TestSaveAs::url(const QString &name) const
{
    // The port is known only once the server listens, so addresses are built when asked for and
    // not kept as constants.
    return QStringLiteral("http://127.0.0.1:%1/files/%2").arg(server.port()).arg(name);
}

// Through the bubble menu's "另存为", as a person reaches it: an image bubble carries its file
// path, a voice bubble its source, a text bubble its text.
void TestSaveAs::saveAs(const QString &content, MessageKind kind)
{
    // The kind only picks the bubble: Image and Audio have their own, any other kind is sent as
    // text. Tests often use Audio for files that are neither, since a voice bubble takes any path
    // or JSON as its source.
    const QDateTime now = QDateTime::currentDateTime();
    if (kind == MessageKind::Image)
        view->append(bubbles::localImage("saved", true, now, content), QPixmap(8, 8));
    else if (kind == MessageKind::Audio)
        view->append(bubbles::voice("saved", true, now, content, 3));
    else
        view->append(bubbles::text("saved", true, now, content));
    // A test may call this several times; only the first call has to show the window and wait for
    // it.
    if (!view->isVisible()) {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    waitAtBottom();
    QVERIFY(view->hasMessage("saved"));
    // Set inside the menu callback and checked apart from the popup itself, so a menu that opens
    // without the entry fails too.
    bool chosen = false;
    QVERIFY(testsupport::withPopupMenu(
        [this] { testsupport::rightClickBubble(view, "saved"); },
        [&](QMenu *menu) { chosen = testsupport::chooseMenuEntry(menu, "另存为"); }));
    QVERIFY(chosen);
    // Frees the id, so the next call in the same test can append its bubble under "saved" again.
    view->removeMessage("saved");
}

// Collects the toasts by object name from the view's children, so it covers this view alone and
// starts empty with each new one.
QStringList TestSaveAs::toasts() const
{
    QStringList texts;
    for (QLabel *label : view->findChildren<QLabel *>("ToastLabel"))
        texts.append(label->text());
    return texts;
}

void TestSaveAs::initTestCase()
{
    QVERIFY(server.listenLocal());
}

void TestSaveAs::init()
{
    view = new MessageDisplayWidget;
    view->resize(600, 500);
    answer.clear();
    asked.clear();
    whileAsking = nullptr;
    // The first function stands in for the save dialog, the second for opening a file; the latter
    // is left out here and set only by the test that opens a saved copy.
    fileactions::setSeams(
        {[this](QWidget *, const QString &caption, const QString &start, const QString &filter) {
             // A dialog with another caption or filter is treated as cancelled and not noted, so a
             // test that looks at asked or at the written file fails.
             if (caption != "另存为" || filter != "所有文件 (*.*)")
                 return QString();
             asked.append(start);
             if (whileAsking)
                 whileAsking();
             return answer;
         },
         nullptr});
}

void TestSaveAs::cleanup()
{
    delete view;
    // The functions capture this object, and one test's also a local list by reference, so they
    // are dropped before anything could call them after the test has ended.
    fileactions::setSeams({});
}

// Each row gives a content string and a kind and expects a name and where the bytes come from;
// "none" goes with an empty name.
void TestSaveAs::proposal_data()
{
    QTest::addColumn<QString>("content"); // "$dir/" stands for the test's folder
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("source"); // "local", "remote" or "none"
    QTest::addColumn<QString>("name");

    const QString u = "https://cdn.example/f/x";
    // The suffix comes from the bytes: proposal() writes this file with FF D8 FF at its start, and
    // "photo" becomes "photo.jpg".
    QTest::newRow("local image without suffix, JPEG bytes")
        << "$dir/photo" << MessageKind::Image << "local"
        << "photo.jpg";
    QTest::newRow("local image with a picture suffix")
        << "$dir/pic.PNG" << MessageKind::Image << "local"
        << "pic.PNG";
    // As an image the file gets .png behind its own suffix, since txt is no picture suffix and the
    // bytes "text" are no known picture; the next row shows the same file left alone when its kind
    // is File.
    QTest::newRow("local image with another suffix")
        << "$dir/notes.txt" << MessageKind::Image << "local"
        << "notes.txt.png";
    QTest::newRow("local file keeps its name") << "$dir/notes.txt" << MessageKind::File << "local"
                                               << "notes.txt";
    // The name a.txt is dropped because it is no picture's, and without an ext the generated name
    // stays without a suffix. A file in the same position gets .dat, as a row below shows.
    QTest::newRow("image json named a.txt, no ext")
        << QString(R"({"url":"%1","name":"a.txt"})").arg(u) << MessageKind::Image << "remote"
        << "Nuvarin_image_20260312_090507";
    // The suffix is taken over as sent, capitals included.
    QTest::newRow("image json, picture ext")
        << QString(R"({"url":"%1","ext":"JPG"})").arg(u) << MessageKind::Image << "remote"
        << "Nuvarin_image_20260312_090507.JPG";
    QTest::newRow("image json, named picture")
        << QString(R"({"url":"%1","name":"猫.gif"})").arg(u) << MessageKind::Image << "remote"
        << "猫.gif";
    QTest::newRow("file json without name or ext")
        << QString(R"({"url":"%1"})").arg(u) << MessageKind::File << "remote"
        << "Nuvarin_file_20260312_090507.dat";
    QTest::newRow("audio json with ext")
        << QString(R"({"url":"%1","ext":"aac"})").arg(u) << MessageKind::Audio << "remote"
        << "Nuvarin_audio_20260312_090507.aac";
    // Only the last part of the path is kept, so the proposal cannot lead out of the folder the
    // dialog starts in.
    QTest::newRow("file json name leading elsewhere")
        << QString(R"({"url":"%1","name":"../../.bashrc"})").arg(u) << MessageKind::File << "remote"
        << ".bashrc";
    // The raw string keeps the doubled backslashes for JSON, which reads them as ..\..\evil.exe; a
    // backslash thus separates folders just as a slash does.
    QTest::newRow("file json name with backslashes")
        << QString(R"({"url":"%1","name":"..\\..\\evil.exe"})").arg(u) << MessageKind::File
        << "remote"
        << "evil.exe";
    // A name alone is not enough: without an address there is nothing to fetch.
    QTest::newRow("json without url") << R"({"name":"a.png"})" << MessageKind::File << "none"
                                      << "";
    // The query is cut off and the percent codes are decoded as UTF-8: %E5%9B%BE.png?x=1 becomes
    // 图.png.
    QTest::newRow("web address") << "https://cdn.example/a/%E5%9B%BE.png?x=1" << MessageKind::Image
                                 << "remote"
                                 << "图.png";
    QTest::newRow("web address without a name")
        << "http://cdn.example/" << MessageKind::File << "remote"
        << "Nuvarin_file_20260312_090507.dat";
    // Of the web addresses only http and https ones appear here as sources; ftp gives none.
    QTest::newRow("other scheme") << "ftp://cdn.example/a.png" << MessageKind::File << "none"
                                  << "";
    QTest::newRow("missing local file") << "$dir/gone.png" << MessageKind::Image << "none"
                                        << "";
    QTest::newRow("empty") << "" << MessageKind::Image << "none"
                           << "";
}

void TestSaveAs::proposal()
{
    QFETCH(QString, content);
    QFETCH(MessageKind, kind);
    QFETCH(QString, source);
    QFETCH(QString, name);
    // The length is passed along: four bytes of JPEG start and the four letters of "rest" make 8.
    // The files are written anew for each data row.
    makeFile("photo", QByteArray("\xFF\xD8\xFF\xE0rest", 8));
    makeFile("pic.PNG", "png");
    makeFile("notes.txt", "text");
    content.replace("$dir/", dir.path() + "/");

    const saveas::Proposal proposal = saveas::propose(content, kind, kNow);
    QCOMPARE(proposal.name, name);
    QCOMPARE(proposal.hasSource(), source != "none");
    // A local source is the full path unchanged, and a remote one leaves localSource empty, so
    // exactly one of the two is filled.
    if (source == "local")
        QCOMPARE(proposal.localSource, content);
    if (source == "remote")
        QVERIFY(proposal.localSource.isEmpty() && proposal.remoteUrl.startsWith("http"));
}

void TestSaveAs::localCopyReplacesAnExistingTarget()
{
    const QString source = makeFile("report.pdf", "new bytes");
    // The old content has 25 bytes and the new 9, so a copy that wrote over the start without
    // shortening the file would leave a tail and fail the comparison.
    answer = makeFile("saved.pdf", "old bytes that are longer");
    saveAs(source, MessageKind::Audio);
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().endsWith("/report.pdf"));
    QCOMPARE(bytesOf(answer), QByteArray("new bytes"));
    QCOMPARE(bytesOf(source), QByteArray("new bytes"));
    QCOMPARE(toasts(), savedToast(answer));
}

void TestSaveAs::targetThatIsTheSourceKeepsTheFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("same path") << "same";
    QTest::newRow("through a dot segment") << "dot";
    QTest::newRow("through a link") << "link";
}

// Emptying the target before reading the source would destroy the only copy here, since both are
// one file. The dot segment and the link make the paths differ as strings, so comparing strings
// would not notice it.
void TestSaveAs::targetThatIsTheSourceKeepsTheFile()
{
    QFETCH(QString, how);
    const QString source = makeFile("only-copy.jpg", "\xFF\xD8 precious");
    if (how == "same")
        answer = source;
    else if (how == "dot")
        answer = dir.path() + "/./only-copy.jpg";
    else {
        answer = dir.filePath("link.jpg");
        // A link cannot be made under a name that is taken; removing it deletes the link and not
        // the file it points to.
        QFile::remove(answer);
        QVERIFY(QFile::link(source, answer));
    }
    saveAs(source, MessageKind::Image);
    QCOMPARE(bytesOf(source), QByteArray("\xFF\xD8 precious"));
    QCOMPARE(toasts(), savedToast(answer));
}

void TestSaveAs::failedCopyKeepsTheOldFileAndSaysSo()
{
    const QString source = makeFile("vanishing.txt", "new");
    answer = makeFile("kept.txt", "old content");
    // The source goes away while the dialog is open.
    whileAsking = [source] { QFile::remove(source); };
    // The text must match exactly, and Qt Test also fails the test when the message does not come.
    // The log has the full path, the toast only the file's name.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("[SaveAs] 保存失败: " + answer));
    saveAs(source, MessageKind::Audio);
    QCOMPARE(bytesOf(answer), QByteArray("old content"));
    QCOMPARE(toasts(), QStringList{"保存失败：kept.txt"});
}

void TestSaveAs::confirmedNameIsTheNameWritten()
{
    const QString source = makeFile("camera", QByteArray("\xFF\xD8 jpeg", 7));
    // Has no suffix, though camera.jpg was proposed. The file must be written as "mine": with a
    // suffix added it would land under a name the person never confirmed.
    answer = dir.filePath("mine");
    saveAs(source, MessageKind::Image);
    QVERIFY(asked.first().endsWith("/camera.jpg"));
    QCOMPARE(bytesOf(answer), QByteArray("\xFF\xD8 jpeg", 7));
    QVERIFY(!QFile::exists(answer + ".jpg"));
}

void TestSaveAs::remoteDownloadIsSavedUnderTheChosenName()
{
    server.route("GET", "/files/doc", [](const RecordedRequest &) {
        FakeReply reply;
        reply.body = "unrecognised bytes";
        return reply;
    });
    answer = makeFile("download", "old");
    // Made before the save starts, so a download that ends quickly is not missed.
    QSignalSpy finished(LimitedDownloader::instance(), &LimitedDownloader::finished);
    saveAs(url("doc"), MessageKind::Text);
    QVERIFY(asked.first().endsWith("/doc"));
    QVERIFY(finished.wait(5000));
    // The signal tells that the download has ended; the file may be written only after that, hence
    // the retry.
    TRY_COMPARE(bytesOf(answer), QByteArray("unrecognised bytes"));
    QVERIFY(!QFile::exists(answer + ".png"));
    QCOMPARE(toasts(), savedToast(answer));
}

// The program keeps its own files private; what the person saves where they chose is not.
void TestSaveAs::aNewFileTakesTheUsualModesAReplacedOneKeepsItsOwn()
{
    // Fixes the process's mask, so that a new file's usual mode is 0666 without 022, that is 0644,
    // whatever the machine has set. The mask from before is put back on the last line.
    const mode_t before = ::umask(022);
    privatefiles::restrictNewFiles();
    const QString source = makeFile("notes.txt", "mine");
    answer = dir.filePath("shared.txt");
    saveAs(source, MessageKind::Audio);
    // Qt reports the owner's rights a second time as User rights when the owner is the one running
    // the program, so both sets are listed.
    const QFileDevice::Permissions usual = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadUser | QFileDevice::WriteUser |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QCOMPARE(QFile::permissions(answer), usual);
    QCOMPARE(toasts(), savedToast(answer));

    const QString replaced = makeFile("kept-private.txt", "old");
    // Mode 0640 differs from the usual 0644 and from a purely private 0600, so either of those
    // showing up afterwards would be noticed.
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser |
                                         QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(replaced, own));
    answer = replaced;
    saveAs(source, MessageKind::Audio);
    QCOMPARE(bytesOf(replaced), QByteArray("mine"));
    QCOMPARE(QFile::permissions(replaced), own);
    ::umask(before);
}

void TestSaveAs::failedDownloadKeepsTheOldFileAndSaysSo()
{
    // The reply has a body, "not here", which must not end up in the target: the status alone
    // decides that the save has failed.
    server.route("GET", "/files/missing.png",
                 [](const RecordedRequest &) { return FakeReply::httpStatus(404, "not here"); });
    answer = makeFile("old.png", "old picture");
    QSignalSpy finished(LimitedDownloader::instance(), &LimitedDownloader::finished);
    saveAs(QString(R"({"url":"%1","name":"missing.png"})").arg(url("missing.png")),
           MessageKind::Audio);
    QVERIFY(finished.wait(5000));
    TRY_COMPARE(toasts(), QStringList{"保存失败：old.png"});
    QCOMPARE(bytesOf(answer), QByteArray("old picture"));
}

void TestSaveAs::cancelWritesNothing()
{
    const QString source = makeFile("a.txt", "a");
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    answer.clear();
    saveAs(source, MessageKind::Audio);
    // Shows that the dialog did open, so the unchanged folder is the result of cancelling and not
    // of a menu entry that did nothing.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    // Without a source the dialog is not even shown.
    saveAs(R"({"name":"x"})", MessageKind::Audio);
    QCOMPARE(asked.size(), 1);
}

// Starts from a text bubble and turns it into a file bubble. The sender's id also serves as the
// shown name, and the file's name as its path on the server.
void TestSaveAs::showPeerFile(const QString &msgId, const QString &senderId, const QString &name)
{
    BubbleSpec file = bubbles::text(msgId, false, QDateTime::currentDateTime(), QString());
    file.kind = BubbleSpec::Kind::File;
    file.senderId = senderId;
    file.senderName = senderId;
    file.text = name;
    file.content = QStringLiteral(R"({"name":"%1","size":10,"url":"%2"})").arg(name, url(name));
    file.fileSize = 10;
    view->append(file);
    if (!view->isVisible()) {
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }
    waitAtBottom();
}

// A double-click opens the copy saved of that message: ids are chosen by senders, so another
// member's file under the id, or the id in another chat, is offered for saving instead.
void TestSaveAs::aSavedCopyOpensForItsOwnMessageOnly_data()
{
    QTest::addColumn<QString>("conversation"); // of the second file, the first is in "team"
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("opensTheCopy");
    QTest::newRow("the same message") << "team"
                                      << "amy" << true;
    QTest::newRow("another member's file under the id") << "team"
                                                        << "bo" << false;
    // Only the chat differs from the first message; sender and id are the same. The chat is also
    // named like the sender, as in a chat between two people.
    QTest::newRow("the sender's id in another chat") << "amy"
                                                     << "amy" << false;
}

void TestSaveAs::aSavedCopyOpensForItsOwnMessageOnly()
{
    QFETCH(QString, conversation);
    QFETCH(QString, sender);
    QFETCH(bool, opensTheCopy);
    QList<QUrl> opened;
    // Replaces the functions from init for this test, so that opened addresses are collected as
    // well; returning true reports each opening as done.
    fileactions::setSeams(
        {[this](QWidget *, const QString &, const QString &start, const QString &) {
             asked.append(start);
             return answer;
         },
         [&opened](const QUrl &url) {
             opened.append(url);
             return true;
         }});
    for (const char *name : {"plan.txt", "other.txt"}) {
        // The server keeps this function after the test; it captures a pointer to a string
        // literal, which stays valid for the whole run.
        server.route("GET", QStringLiteral("/files/") + name, [name](const RecordedRequest &) {
            FakeReply reply;
            reply.body = QByteArray("bytes of ") + name;
            return reply;
        });
    }
    view->setConversation("team");
    showPeerFile("f1", "amy", "plan.txt");
    answer = dir.filePath("saved-plan.txt");
    // The data rows share the folder, so a copy left by the row before would satisfy the
    // comparison below before this row's download has come.
    QFile::remove(answer);
    QVERIFY(testsupport::withPopupMenu(
        [this] { testsupport::rightClickBubble(view, "f1"); },
        [](QMenu *menu) { QVERIFY(testsupport::chooseMenuEntry(menu, "另存为")); }));
    TRY_COMPARE(bytesOf(answer), QByteArray("bytes of plan.txt"));

    // The second message has the id of the first, so the first is cleared away before the chat
    // changes.
    view->clearMessages();
    view->setConversation(conversation);
    showPeerFile("f1", sender, opensTheCopy ? "plan.txt" : "other.txt");
    // Keeps the path of the copy while answer is emptied: if the double-click asks where to save,
    // the dialog is cancelled and nothing is written.
    const QString saved = answer;
    answer.clear();
    asked.clear();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, testsupport::bubbleCentre(view, "f1"));
    if (opensTheCopy) {
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(saved)});
        QVERIFY(asked.isEmpty());
    } else {
        // Nothing is opened, and one dialog proposes the second file's name, so the copy saved of
        // the first message is not taken for this one.
        QCOMPARE(opened, QList<QUrl>());
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().endsWith("/other.txt"));
    }
}

void TestSaveAs::pictureProposesItsSentNameInThePicturesFolder_data()
{
    QTest::addColumn<QString>("recordContent");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("received, named by the sender")
        << R"({"url":"http://127.0.0.1:9/f/1","name":"假期.png"})"
        << "假期.png";
    QTest::newRow("own, by the name it was sent from") << "beach.JPG"
                                                       << "beach.JPG";
    // a.txt has no picture suffix, so the name falls back to that of the kept file.
    QTest::newRow("sent name that is no picture keeps the copy's")
        << R"({"url":"http://127.0.0.1:9/f/1","name":"a.txt"})"
        << "0f3a9c.png";
    QTest::newRow("sent name leading elsewhere")
        << R"({"url":"http://127.0.0.1:9/f/1","name":"../../x.gif"})"
        << "x.gif";
}

// The picture is kept here under its message's id; "另存为" proposes the name it was sent with,
// in the pictures folder as the other file dialogs start.
void TestSaveAs::pictureProposesItsSentNameInThePicturesFolder()
{
    QFETCH(QString, recordContent);
    QFETCH(QString, proposed);
    showKeptPicture(recordContent);
    answer = dir.filePath("chosen.png");
    bool chosen = false;
    QVERIFY(testsupport::withPopupMenu(
        [this] { testsupport::rightClickBubble(view, "pic"); },
        [&](QMenu *menu) { chosen = testsupport::chooseMenuEntry(menu, "另存为"); }));
    QVERIFY(chosen);
    // Compares the whole list, so a dialog asked for twice would fail as well.
    QCOMPARE(asked, QStringList{filechooser::startDir() + "/" + proposed});
    QCOMPARE(bytesOf(answer), QByteArray("png bytes"));
}

void TestSaveAs::viewerProposesTheSentNameInThePicturesFolder_data()
{
    // Uses the same rows, so the viewer and the bubble's menu are held to the same names.
    pictureProposesItsSentNameInThePicturesFolder_data();
}

// The viewer a click on the bubble opens proposes the same name as the bubble's menu.
void TestSaveAs::viewerProposesTheSentNameInThePicturesFolder()
{
    QFETCH(QString, recordContent);
    QFETCH(QString, proposed);
    showKeptPicture(recordContent);
    testsupport::clickBubble(view, "pic");
    // Found as a child of the view. The guarded pointer turns null when the dialog is deleted,
    // which the last check relies on.
    QPointer<ImagePreviewDialog> viewer = view->findChild<ImagePreviewDialog *>();
    QVERIFY(viewer);
    answer = dir.filePath("chosen.png");
    bool chosen = false;
    QVERIFY(testsupport::withPopupMenu(
        [&viewer] {
            // Sent straight to the dialog, with the same point given in its own and in screen
            // coordinates.
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(100, 100),
                                    viewer->mapToGlobal(QPoint(100, 100)));
            QCoreApplication::sendEvent(viewer, &event);
        },
        [&](QMenu *menu) { chosen = testsupport::chooseMenuEntry(menu, "另存为"); }));
    QVERIFY(chosen);
    QCOMPARE(asked, QStringList{filechooser::startDir() + "/" + proposed});
    QCOMPARE(bytesOf(answer), QByteArray("png bytes"));
    viewer->close();
    // Closing must also delete the dialog; that may happen only once the event loop runs, so the
    // check is repeated.
    TRY_VERIFY(!viewer);
}

NUVARIN_TEST_MAIN(TestSaveAs)
#include "tst_saveas.moc"
