/*
 * Drives the main window with clicks, keys and pastes, then compares three views of the result:
 * the calls recorded at the IM layer, the rows of the transcript, and what the chat page still
 * holds for the next message. A test enters something, presses send and reads the record through
 * sends(), which lets pending sends settle first; transcript() and toastTexts() read the window.
 * The fixture and the signed-in service live for the whole run, while init() gives each test a new
 * window with the first friend's chat open. open() ends by emptying the view and the call record,
 * so expected rows and call counts start from there. The voice tests also play the audio module's
 * part by reporting a finished capture.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/Palette.h"
#include "im/ImLink.h"
#include "mainwindow/ChatPage.h"
#include "platform/nim/Audio.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/PopupMenu.h"
#include "support/RowText.h"
#include "support/Screenshot.h"
#include "support/SettleSends.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>

using namespace testsupport;

namespace {

// The name under which the IM layer's record keeps sends; ordinary messages and tips share it and
// are told apart by msg_type.
const char *const kSendOp = "nim_talk_send_msg";
const QString kTeam = QStringLiteral("team_77");
// Compared in full against the tip that is sent, the toast and the tip row, so the three have to
// carry the same wording.
const QString kFraud = QStringLiteral("请确保个人信息及资金安全，谨防诈骗！");

// One flat colour lets a single pixel tell which picture a file holds.
QImage filled(const QColor &color, int size = 24)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The messages that reached our IM layer, tips left out, in send order.
QList<QVariantMap> sends()
{
    // Comes before the record is read, so that sends still under way are counted. Each call reads
    // the record anew from the last clearCalls(), so the result grows within a test.
    testsupport::settleSends();
    QList<QVariantMap> out;
    for (const nim::CallRecord &call : nim::testing::calls(kSendOp)) {
        // Tips travel through the same operation as ordinary messages; left in, they would upset
        // the counts the tests expect.
        if (call.args.value("msg_type").toInt() != nim::kMessageTypeTips)
            out.append(call.args);
    }
    return out;
}

// Reads the record without waiting, so call sends() first, as riskyTextWarnsAndIsSentWithATip
// does.
QStringList tipsSent()
{
    QStringList out;
    for (const nim::CallRecord &call : nim::testing::calls(kSendOp)) {
        if (call.args.value("msg_type").toInt() == nim::kMessageTypeTips)
            out.append(call.args.value("msg_body").toString());
    }
    return out;
}

// The extension is JSON within JSON: the outer object's serverExtension is a string that has to be
// parsed again. Empty or unreadable input gives an empty object, so a missing effect reads as an
// empty string and a missing mentionAll as false.
QJsonObject serverExt(const QVariantMap &send)
{
    const QJsonObject outer =
        QJsonDocument::fromJson(send.value("server_ext").toString().toUtf8()).object();
    return QJsonDocument::fromJson(outer.value("serverExtension").toString().toUtf8()).object();
}

} // namespace

// Sending from the chat page through the real window signed in against our IM layer: text with
// its effect, reply and mentions, pasted pictures, files, voice clips and the effect menu.
class TestSending : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Borrowed from the fixture. It is stale once fx->window is reset and has to be set again from
    // createWindow() before further use.
    MainWindow *w = nullptr;
    // One service for the whole run: it outlives the windows, so what it caches carries over
    // unless init() empties it.
    NimService *service = nullptr;
    // Holds the files the tests send and the tmp folder for pasted pictures, and is removed
    // together with the test object.
    QTemporaryDir files;

    // The first friend's chat is the one init() opens; friends.at(1) serves as the other chat in
    // the voice tests.
    QString amy() const { return fx->friends.at(0).accid; }
    // This and the accessors below look their widget up on each call. The window is replaced
    // between tests and within some, so a stored pointer would dangle.
    ChatPage *page() const { return w->chatPage(); }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    ChatInputWidget *input() const { return fx->find<ChatInputWidget>("messageInput"); }
    QTextEdit *edit() const { return input()->findChild<QTextEdit *>(); }
    QToolButton *tool(const char *name) const { return fx->find<QToolButton>(name); }
    QPushButton *sendButton() const { return fx->find<QPushButton>("sendBtn"); }

    // Opens a chat and leaves it as a blank page to count from. A failed QVERIFY in here returns
    // from this helper alone; the calling test is marked as failed but runs on.
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(testsupport::firstPageShown(id));
        QCoreApplication::processEvents();
        // Cleared after the first page is shown and the events have run, otherwise history rows
        // could still arrive in the emptied view.
        view()->clearMessages();
        nim::testing::clearCalls();
    }
    // Replaces the whole text at once instead of pressing keys. Pictures pasted earlier are kept
    // apart from the text and stay pending.
    void type(const QString &text)
    {
        edit()->setFocus();
        edit()->setPlainText(text);
    }
    // Goes through the clipboard and Ctrl+V, the way a user pastes, and so overwrites whatever the
    // clipboard held.
    void paste(const QColor &color)
    {
        QGuiApplication::clipboard()->setImage(filled(color));
        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
    }
    void send() { QTest::mouseClick(sendButton(), Qt::LeftButton); }

    // The column of the transcript, top to bottom: "sep", "tip:<text>" or the message id.
    QStringList transcript() const
    {
        QStringList out;
        // Read from the model rather than the painted view, so rows scrolled out of sight are
        // included too.
        const TranscriptModel *model = view()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const TranscriptRow &item = model->rowAt(row);
            if (item.type == TranscriptRow::Type::Message)
                out << item.message.msgId;
            else if (item.type == TranscriptRow::Type::Tip)
                out << "tip:" + item.shownText;
            else
                out << QStringLiteral("sep");
        }
        return out;
    }
    ShownRow row(const QString &id) const { return transcriptRow(view(), id); }
    // Lists the toasts found on the current window, so one shown in an earlier test's window is
    // not counted.
    QStringList toastTexts() const
    {
        QStringList texts;
        for (QLabel *label : toastsOn(w))
            texts << label->text();
        return texts;
    }
    // Sets the length without writing any content. Opening for writing empties an existing file of
    // that name, so tests use names of their own. An empty result means the file could not be
    // made.
    QString file(const QString &name, qint64 size)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        QVERIFY(files.isValid());
        // Pasted pictures stay in the temporary folder; keep this program's out of /tmp.
        QVERIFY(QDir(files.path()).mkpath(QStringLiteral("tmp")));
        // On Unix QDir::tempPath() reads TMPDIR, so temporary paths asked for from here on lie in
        // this folder; it has to exist by then, hence the mkpath before.
        qputenv("TMPDIR", files.filePath(QStringLiteral("tmp")).toUtf8());
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        // A team chat beside the two friends.
        QVERIFY(fx->addTeamSession(kTeam));
    }
    void init()
    {
        // The caches belong to the service and survive the window. They are emptied before the new
        // window is made, so it does not start from an earlier test's messages.
        service->messageCache.clear();
        service->recentMessages.clear();
        QVERIFY(nim::testing::waitForIdle());
        w = fx->createWindow();
        QVERIFY(w);
        QVERIFY(nim::testing::waitForIdle());
        // voiceStartFailureChangesNothing shuts the module down, and a check that fails there ends
        // the test before it is loaded again. Asking first avoids loading it twice.
        if (!nim::Audio::IsLoaded())
            service->initAudio();
        // Messages sent by earlier tests are in the store; open() starts each test on an empty
        // view.
        open(amy());
    }
    void cleanup()
    {
        // The window goes first and the wait follows, so answers still on their way arrive with no
        // window open and do not run into the next test.
        fx->window.reset();
        QVERIFY(nim::testing::waitForIdle());
    }
    // Releases the fixture while the application still exists, which widgets need in order to be
    // destroyed properly.
    void cleanupTestCase() { fx.reset(); }

    void blanksOnlySendNothing()
    {
        type(QStringLiteral("  \n  "));
        send();
        // Enter is tried besides the button, since both have to refuse blanks.
        QTest::keyClick(edit(), Qt::Key_Return);
        QVERIFY(sends().isEmpty());
        // A refused send leaves the input as it was, blanks and line break included.
        QCOMPARE(input()->toPlainText(), QStringLiteral("  \n  "));
        QCOMPARE(view()->shownItemCount(), 0);
    }

    void nothingWithoutAnOpenChat()
    {
        fx->window.reset();
        // A window without a following open() has no chat selected, which is the state under test.
        w = fx->createWindow();
        QVERIFY(w);
        nim::testing::clearCalls();
        type(QStringLiteral("你好"));
        send();
        QVERIFY(sends().isEmpty());
        // The text stays in the input, so nothing typed is lost for want of a chat.
        QCOMPARE(input()->toPlainText(), QStringLiteral("你好"));
    }

    void enterSendsTextUnderTheStoredId()
    {
        type(QStringLiteral("  你好，艾米  "));
        QTest::keyClick(edit(), Qt::Key_Return);
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 1);
        // The blanks around the text are trimmed before sending, while those inside a text would
        // count as content.
        QCOMPARE(sent[0].value("msg_body").toString(), QStringLiteral("你好，艾米"));
        QCOMPARE(sent[0].value("to_accid").toString(), amy());
        // A plain text carries no extension at all: an empty string and not an empty JSON object.
        QCOMPARE(sent[0].value("server_ext").toString(), QString());
        // The bubble carries the id the service stores the message under.
        const QString id = sent[0].value("client_msg_id").toString();
        QVERIFY(!id.isEmpty());
        // The view was empty, so the first message brings a separator row above it.
        QCOMPARE(transcript(), (QStringList{"sep", id}));
        QVERIFY(shownText(row(id)).contains(QStringLiteral("你好，艾米")));
        // The same id has to turn up in the service's cache. If the bubble used an id of its own,
        // a later status or history page could not be matched to it.
        const QList<MessageInfo> cached = service->messageCache.value(amy());
        QVERIFY(std::any_of(cached.cbegin(), cached.cend(), [&](const MessageInfo &m) {
            return m.msgId == id && m.content == QStringLiteral("你好，艾米");
        }));
        QCOMPARE(input()->toPlainText(), QString());
        QVERIFY(toastTexts().isEmpty());
    }

    void textThenTwoPictures()
    {
        paste(Qt::red);
        paste(Qt::blue);
        QCOMPARE(input()->pendingImages().size(), 2);
        // Typed after the pastes on purpose: the text still goes out first, followed by the
        // pictures in the order they were pasted.
        type(QStringLiteral("看图"));
        send();
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].value("msg_type").toInt(), int(nim::kMessageTypeText));
        QCOMPARE(sent[1].value("msg_type").toInt(), int(nim::kMessageTypeImage));
        QCOMPARE(sent[2].value("msg_type").toInt(), int(nim::kMessageTypeImage));
        const QString first = sent[1].value("local_res_path").toString();
        const QString second = sent[2].value("local_res_path").toString();
        // Each picture has a file of its own in the temporary folder, written as PNG.
        QVERIFY(first != second);
        for (const QString &path : {first, second}) {
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
            QVERIFY2(QFileInfo(path).fileName().startsWith(QStringLiteral("im_img_")),
                     qPrintable(path));
        }
        // PNG keeps colours exactly, so the pixel can be compared directly; red before blue proves
        // the paste order.
        QCOMPARE(QImage(first).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(QImage(second).pixelColor(0, 0), QColor(Qt::blue));
        QStringList ids;
        for (const QVariantMap &s : sent)
            ids << s.value("client_msg_id").toString();
        // One separator covers all three rows, since they are sent together, and the rows follow
        // the order of the sends.
        QCOMPARE(transcript(), (QStringList{"sep", ids[0], ids[1], ids[2]}));
        QVERIFY(showsPicture(row(ids[1])));
        QCOMPARE(input()->toPlainText(), QString());
        QVERIFY(input()->pendingImages().isEmpty());
    }

    void picturesOnlyDropThePendingEffectAndReply()
    {
        // A team chat is needed because the mention picks set below count for teams alone, as the
        // mentions rows show.
        open(kTeam);
        page()->setPendingEffect(QStringLiteral("slam"));
        page()->setPendingReply(QJsonObject{{"msgId", "m0"}, {"from", "a1"}, {"content", "旧话"}});
        // The first argument pairs the shown name with its account; the flag says that the entry
        // for everyone was picked.
        page()->setMentionPicks({{QStringLiteral("张"), QStringLiteral("a1")}}, true);
        paste(Qt::green);
        paste(Qt::yellow);
        send();
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 2);
        for (const QVariantMap &s : sent) {
            QCOMPARE(s.value("msg_type").toInt(), int(nim::kMessageTypeImage));
            // Nothing of the effect, the reply or the picks may ride along on a picture.
            QCOMPARE(s.value("server_ext").toString(), QString());
        }
        QCOMPARE(transcript(), (QStringList{"sep", sent[0].value("client_msg_id").toString(),
                                            sent[1].value("client_msg_id").toString()}));
        // The pending choices are spent by the send even though no text carried them; kept, they
        // would surprise the user on a later message.
        QVERIFY(page()->pendingEffect().isEmpty());
        QVERIFY(page()->pendingReply().isEmpty());
        QVERIFY(page()->pickedMentionAccounts().isEmpty());
        QVERIFY(!page()->everyoneMentionPicked());
        // The next text goes without the dropped effect.
        type(QStringLiteral("然后"));
        send();
        // sends() returns everything since open(), so the new text is the third entry, at index 2.
        QCOMPARE(sends().size(), 3);
        QCOMPARE(sends()[2].value("server_ext").toString(), QString());
    }

    void effectGoesWithTheNextTextOnly()
    {
        page()->setPendingEffect(QStringLiteral("shake"));
        type(QStringLiteral("抖一抖"));
        send();
        // Sent without touching the effect again, to show that the first text used it up.
        type(QStringLiteral("平常"));
        send();
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(serverExt(sent[0]).value("effect").toString(), QStringLiteral("shake"));
        // Back to an empty extension, not one with an empty effect in it.
        QCOMPARE(sent[1].value("server_ext").toString(), QString());
        QVERIFY(page()->pendingEffect().isEmpty());
    }

    void replyIsConsumed()
    {
        // Compared as a JSON object at the other end, so all fields have to arrive unchanged while
        // their order does not matter.
        const QJsonObject quote{{"msgId", "m9"}, {"from", amy()}, {"content", "明天见"}};
        page()->setPendingReply(quote);
        QVERIFY(fx->find<QWidget>("replyBar")->isVisible());
        type(QStringLiteral("好的"));
        send();
        type(QStringLiteral("再说"));
        send();
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(serverExt(sent[0]).value("reply").toObject(), quote);
        QCOMPARE(sent[1].value("server_ext").toString(), QString());
        QVERIFY(page()->pendingReply().isEmpty());
        // The bar follows the pending reply: shown once it is set, hidden once a text has taken it
        // along.
        QVERIFY(!fx->find<QWidget>("replyBar")->isVisible());
        // The echoed bubble shows the quote.
        QVERIFY(shownText(row(sent[0].value("client_msg_id").toString()))
                    .contains(QStringLiteral("明天见")));
    }

    void mentions_data()
    {
        QTest::addColumn<bool>("team");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allPicked");
        QTest::addColumn<QStringList>("mention");
        QTest::addColumn<bool>("mentionAll");
        // The picked name stands in the text as "@张", so its account a1 is sent.
        QTest::newRow("team member") << true << "@张 hi" << false << QStringList{"a1"} << false;
        // The pick of 张 is still set, but the text no longer names it, so the account list is
        // empty and just the flag for everyone is sent.
        QTest::newRow("team everyone picked")
            << true << "@所有人 开会" << true << QStringList() << true;
        // Typing the words is not enough: without the pick they stay ordinary text.
        QTest::newRow("team everyone typed only")
            << true << "@所有人 开会" << false << QStringList() << false;
        // In a one-to-one chat both the account and the flag are dropped, although both were
        // picked.
        QTest::newRow("one-to-one") << false << "@张 hi" << true << QStringList() << false;
    }

    void mentions()
    {
        QFETCH(bool, team);
        QFETCH(QString, text);
        QFETCH(bool, allPicked);
        QFETCH(QStringList, mention);
        QFETCH(bool, mentionAll);
        if (team)
            open(kTeam);
        // The same pick is set in all rows; the text, the chat type and the flag decide what
        // becomes of it. It is set after open(), when the target chat is already showing.
        page()->setMentionPicks({{QStringLiteral("张"), QStringLiteral("a1")}}, allPicked);
        type(text);
        send();
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("to_type").toInt(),
                 team ? int(nim::kSessionTypeTeam) : int(nim::kSessionTypeP2P));
        const QJsonObject ext = serverExt(sent[0]);
        QStringList accounts;
        // A missing mention key reads as an empty array, so the rows without accounts do not care
        // whether it is absent or empty.
        for (const QJsonValue &v : ext.value("mention").toArray())
            accounts << v.toString();
        QCOMPARE(accounts, mention);
        QCOMPARE(ext.value("mentionAll").toBool(), mentionAll);
        // The picks are spent by the send in the one-to-one row too, where they had no effect.
        QVERIFY(page()->pickedMentionAccounts().isEmpty());
        QVERIFY(!page()->everyoneMentionPicked());
    }

    void riskyTextWarnsAndIsSentWithATip()
    {
        type(QStringLiteral("今天去银行"));
        send();
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("msg_body").toString(), QStringLiteral("今天去银行"));
        // Read after sends(), which has let the sends settle. The warning goes out as a message of
        // its own, besides the toast.
        QCOMPARE(tipsSent(), QStringList{kFraud});
        QCOMPARE(toastTexts(), QStringList{kFraud});
        // The text is not held back: its bubble comes first and the tip stands right below it.
        QCOMPARE(transcript(),
                 (QStringList{"sep", sent[0].value("client_msg_id").toString(), "tip:" + kFraud}));
    }

    void picturesGetNamesOfTheirOwn()
    {
        QTemporaryDir temp;
        QVERIFY(temp.isValid());
        // Kept so that the folder of initTestCase can be put back; later tests save their pictures
        // there.
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toUtf8());
        // Files left under the first name of each millisecond of the next few seconds stay
        // untouched; the pictures take further names.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Takes the plain name of 3000 milliseconds in a row, so a picture saved within three
        // seconds of now finds its first choice in use. Making the files uses up part of that
        // time.
        for (qint64 ms = now; ms < now + 3000; ++ms) {
            QFile taken(temp.filePath(QStringLiteral("im_img_%1.png").arg(ms)));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        paste(Qt::red);
        paste(Qt::blue);
        send();
        // Put back straight after the click, so the pictures must have got their files by the time
        // send() returns. Doing it before the checks also keeps a failed one from leaving the
        // folder behind.
        qputenv("TMPDIR", oldTemp);
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 2);
        const QString first = sent[0].value("local_res_path").toString();
        const QString second = sent[1].value("local_res_path").toString();
        QVERIFY(first != second);
        // The first name was taken, so a suffix is added. The second picture's ending is left
        // open, since it depends on the millisecond it is saved in; the two names just have to
        // differ.
        QVERIFY2(first.endsWith(QStringLiteral("_1.png")), qPrintable(first));
        QCOMPARE(QImage(first).pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(QImage(second).pixelColor(0, 0), QColor(Qt::blue));
        // 3000 files placed beforehand plus the two pictures. A smaller number would mean that a
        // picture had replaced one of them.
        QCOMPARE(QDir(temp.path()).entryList(QDir::Files).size(), 3002);
        // Still empty, as it was created: the picture was not written into it.
        QCOMPARE(QFileInfo(temp.filePath(QStringLiteral("im_img_%1.png").arg(now))).size(), 0);
    }

    void unsavablePictureIsNotSent()
    {
        // Kept for putting the folder back right after the click, before a check can end the test.
        const QByteArray oldTemp = qgetenv("TMPDIR");
        // A temporary "folder" that is a plain file: nothing can be written under it.
        qputenv("TMPDIR", file(QStringLiteral("not_a_folder"), 1).toUtf8());
        paste(Qt::red);
        type(QStringLiteral("图在后面"));
        send();
        qputenv("TMPDIR", oldTemp);
        const QList<QVariantMap> sent = sends();
        // One failed picture does not hold up the rest: the text is sent, and just the picture is
        // reported.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("msg_type").toInt(), int(nim::kMessageTypeText));
        QCOMPARE(toastTexts(), QStringList{"图片保存失败，未发送"});
        // The picture that could not be saved leaves no bubble that would look like a sent
        // message.
        QCOMPARE(transcript(), (QStringList{"sep", sent[0].value("client_msg_id").toString()}));
        // It is dropped from the input as well, not kept for another try.
        QVERIFY(input()->pendingImages().isEmpty());
    }

    void fileSizes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        // One byte short of 1048576. In KB it would round to 1024, so the larger unit is used and
        // the card says 1 MB.
        QTest::newRow("1048575") << qint64(1048575) << "1 MB";
        QTest::newRow("1048576") << qint64(1048576) << "1 MB";
        // 3.9 * 1048576 is 4089446.4; the cast drops the fraction, and 4089446 bytes still show as
        // 3.9 MB.
        QTest::newRow("3.9 MiB") << qint64(3.9 * 1048576) << "3.9 MB";
        // Small sizes are given in bytes, without a decimal.
        QTest::newRow("500") << qint64(500) << "500 B";
    }

    void fileSizes()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        // The size in the name gives each row a file of its own in the shared folder.
        const QString name = QStringLiteral("data_%1.bin").arg(size);
        const QString path = file(name, size);
        QVERIFY(!path.isEmpty());
        // Emits the input's signal directly, which tests what the page does with a dropped path
        // without faking a drag.
        emit input()->fileDropped(path);
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("msg_type").toInt(), int(nim::kMessageTypeFile));
        QCOMPARE(sent[0].value("local_res_path").toString(), path);
        const QString id = sent[0].value("client_msg_id").toString();
        QCOMPARE(transcript(), (QStringList{"sep", id}));
        // The file card: its name, its size below.
        QVERIFY(shownText(row(id)).contains(name + QLatin1Char('\n') + text));
    }

    void fileKinds()
    {
        // The extension is in capitals on purpose: it still counts as a picture when a file is
        // sent.
        const QString photo = files.filePath(QStringLiteral("photo.JPG"));
        QVERIFY(filled(Qt::red).save(photo, "JPG"));
        // Forty bytes with no picture in them: the name promises a PNG but the content cannot be
        // decoded.
        const QString broken = file(QStringLiteral("broken.png"), 40);
        // Just the last extension counts, so ".webp" in the middle does not make this a picture.
        // Its 2048 bytes show as 2 KB.
        const QString archive = file(QStringLiteral("archive.webp.zip"), 2048);
        w->sendFileByPath(photo);
        w->sendFileByPath(broken);
        w->sendFileByPath(archive);
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].value("msg_type").toInt(), int(nim::kMessageTypeImage));
        // The kind follows the name and not the content, so the broken picture still goes out as
        // an image.
        QCOMPARE(sent[1].value("msg_type").toInt(), int(nim::kMessageTypeImage));
        QCOMPARE(sent[2].value("msg_type").toInt(), int(nim::kMessageTypeFile));
        QVERIFY(showsPicture(row(sent[0].value("client_msg_id").toString())));
        // A picture that does not decode is still sent, echoed as text.
        QVERIFY(shownText(row(sent[1].value("client_msg_id").toString()))
                    .contains(QStringLiteral("[图片] broken.png")));
        QVERIFY(shownText(row(sent[2].value("client_msg_id").toString()))
                    .contains(QStringLiteral("archive.webp.zip\n2 KB")));
    }

    void missingFileIsRefused()
    {
        w->sendFileByPath(files.filePath(QStringLiteral("nowhere.txt")));
        w->sendFileByPath(files.path());
        w->sendFileByPath(QString());
        QVERIFY(sends().isEmpty());
        // Two toasts for three calls: the missing file and the folder are each reported, while an
        // empty path is passed over in silence.
        QCOMPARE(toastTexts(), (QStringList{"文件不存在", "文件不存在"}));
        QCOMPARE(view()->shownItemCount(), 0);
    }

    void voiceRecordingStartsAndSends()
    {
        QToolButton *voice = tool("voiceBtn");
        // Taken before the first click, to compare with later; the test does not need to know what
        // the idle look is.
        const QString idleSheet = voice->styleSheet();
        QTest::mouseClick(voice, Qt::LeftButton);
        QVERIFY(voice->styleSheet().contains(QStringLiteral("#FF4444")));
        QCOMPARE(voice->toolTip(), QStringLiteral("点击停止录音"));
        // value(0) gives an empty record if nothing was called, so the comparison below fails
        // cleanly instead of reading past the end of the list.
        const nim::CallRecord start = nim::testing::calls("nim_audio_start_capture").value(0);
        QCOMPARE(start.args.value("call_id").toString(), QStringLiteral("voice_msg"));
        QCOMPARE(start.args.value("res_id").toString(), QString());
        QCOMPARE(start.args.value("audio_format").toInt(), 0);
        QCOMPARE(start.args.value("volume").toInt(), 180);
        QCOMPARE(start.args.value("capture_device").toInt(), 0);

        QTest::mouseClick(voice, Qt::LeftButton);
        // Back to the look it had before the recording.
        QCOMPARE(voice->styleSheet(), idleSheet);
        QCOMPARE(voice->font().pixelSize(), 16);
        QCOMPARE(voice->toolTip(), QStringLiteral("按住说话"));
        // Just the last two actions are compared, so whatever the module did earlier does not
        // matter.
        QCOMPARE(
            nim::testing::audioModuleActions().mid(nim::testing::audioModuleActions().size() - 2),
            (QStringList{"capture:voice_msg", "stop"}));

        // The module reports the clip from its own thread; it is sent and echoed.
        const QString clip = file(QStringLiteral("clip.aac"), 100);
        // Reports the clip with a length of 2500 ms, which is rounded to 3 seconds; the attachment
        // and the bubble are checked for that 3.
        nim::testing::finishCapture(200, clip.toUtf8().constData(), 2500);
        // The report comes from another thread, so the test has to wait for it before counting
        // sends.
        QVERIFY(nim::testing::waitForIdle());
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("msg_type").toInt(), int(nim::kMessageTypeAudio));
        QCOMPARE(sent[0].value("local_res_path").toString(), clip);
        QVERIFY(sent[0].value("msg_attach").toString().contains(QStringLiteral("3")));
        const QString id = sent[0].value("client_msg_id").toString();
        QCOMPARE(transcript(), (QStringList{"sep", id}));
        QVERIFY(shownText(row(id)).contains(QStringLiteral("3\"")));
    }

    // A clip belongs to the chat it was recorded in: opening another chat ends the recording, and
    // the clip goes nowhere, least of all to the chat now open.
    void voiceRecordedInOneChatIsNotSentToTheNext()
    {
        QToolButton *voice = tool("voiceBtn");
        const QString idleSheet = voice->styleSheet();
        QTest::mouseClick(voice, Qt::LeftButton);
        QCOMPARE(voice->toolTip(), QStringLiteral("点击停止录音"));

        // Switching chats while recording is the step under test. open() also empties the record,
        // so the sends counted below are those made after the switch.
        open(fx->friends.at(1).accid);
        QCOMPARE(voice->styleSheet(), idleSheet);
        QCOMPARE(voice->toolTip(), QStringLiteral("按住说话"));
        // Leaving the chat has to stop the module too; resetting the button alone would leave the
        // microphone recording.
        QCOMPARE(nim::testing::audioModuleActions().constLast(), QStringLiteral("stop"));

        const QString clip = file(QStringLiteral("left.aac"), 100);
        // The clip still arrives after the stop, now with another chat open. This is the moment it
        // could go to the wrong person.
        nim::testing::finishCapture(200, clip.toUtf8().constData(), 2500);
        QVERIFY(nim::testing::waitForIdle());
        // Runs what is still queued, so a wrong send gets its chance to happen before the check
        // that there is none.
        QCoreApplication::processEvents();
        QVERIFY(sends().isEmpty());
        QCOMPARE(view()->shownItemCount(), 0);

        // The next recording, made in the chat now open, is sent there.
        QTest::mouseClick(voice, Qt::LeftButton);
        // The second click stops the new recording, so the clip reported next belongs to the chat
        // now open.
        QTest::mouseClick(voice, Qt::LeftButton);
        nim::testing::finishCapture(200, clip.toUtf8().constData(), 2500);
        QVERIFY(nim::testing::waitForIdle());
        // Keeps asking until the send shows up or the time runs out, as the clip may be handled
        // after the wait above returns.
        TRY_COMPARE(sends().size(), 1);
        QCOMPARE(sends()[0].value("to_accid").toString(), fx->friends.at(1).accid);
    }

    // A recording the module ends without a clip is told in its chat, whether it ended while the
    // button was still held (its input gave no sound) or after the user let go; the button rests
    // at once and nothing is sent.
    void voiceRecordingThatFailsIsTold_data()
    {
        QTest::addColumn<bool>("stoppedFirst");
        QTest::newRow("while held") << false;
        QTest::newRow("after the stop") << true;
    }
    void voiceRecordingThatFailsIsTold()
    {
        QFETCH(bool, stoppedFirst);
        QToolButton *voice = tool("voiceBtn");
        const QString idleSheet = voice->styleSheet();
        QTest::mouseClick(voice, Qt::LeftButton);
        QCOMPARE(voice->toolTip(), QStringLiteral("点击停止录音"));
        // In the row without this click the module ends the recording by itself while the button
        // still shows it as running.
        if (stoppedFirst)
            QTest::mouseClick(voice, Qt::LeftButton);

        // A failed capture: a code other than the 200 of a good one, no path and no length.
        nim::testing::finishCapture(500, nullptr, 0);
        QVERIFY(nim::testing::waitForIdle());
        // Exactly one toast in both rows; a stop followed by the failure must not report it twice.
        TRY_COMPARE(toastTexts(), QStringList{"录音失败，没有录到声音"});
        QCOMPARE(voice->styleSheet(), idleSheet);
        QCOMPARE(voice->toolTip(), QStringLiteral("按住说话"));
        QVERIFY(sends().isEmpty());
        QCOMPARE(view()->shownItemCount(), 0);

        // The next press records again.
        QTest::mouseClick(voice, Qt::LeftButton);
        QCOMPARE(voice->toolTip(), QStringLiteral("点击停止录音"));
        // Two starts since open(): the failed recording and this one. Had the button kept its
        // recording state, the click would have been taken as a stop.
        QCOMPARE(nim::testing::calls("nim_audio_start_capture").size(), 2);
        // Ends the second recording, so the test does not leave the module capturing.
        QTest::mouseClick(voice, Qt::LeftButton);
    }

    // A failure of a recording made in a chat left is not told in the chat now open.
    void voiceFailureOfAChatLeftIsNotTold()
    {
        QToolButton *voice = tool("voiceBtn");
        QTest::mouseClick(voice, Qt::LeftButton);
        // Ends the recording by leaving its chat; the failure reported next belongs to a chat no
        // longer shown.
        open(fx->friends.at(1).accid);
        nim::testing::finishCapture(500, nullptr, 0);
        QVERIFY(nim::testing::waitForIdle());
        // Lets a queued toast appear first, otherwise the check for none could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(toastTexts().isEmpty());
        QCOMPARE(voice->toolTip(), QStringLiteral("按住说话"));
    }

    void voiceStartFailureChangesNothing()
    {
        // With the module shut down, starting a recording fails at once.
        service->cleanupAudio();
        QToolButton *voice = tool("voiceBtn");
        const QString sheet = voice->styleSheet();
        QTest::mouseClick(voice, Qt::LeftButton);
        QCOMPARE(voice->styleSheet(), sheet);
        QCOMPARE(voice->toolTip(), QStringLiteral("按住说话"));
        QCOMPARE(toastTexts(), QStringList{"录音启动失败"});
        // Still idle: the next click tries to start again rather than stop.
        QTest::mouseClick(voice, Qt::LeftButton);
        QCOMPARE(nim::testing::calls("nim_audio_start_capture").size(), 2);
        QCOMPARE(toastTexts(), (QStringList{"录音启动失败", "录音启动失败"}));
        // No stop was asked for, which confirms that both clicks were taken as starts.
        QVERIFY(nim::testing::calls("nim_audio_stop_capture").isEmpty());
        // Loads the module again for the tests that follow; init() does so too if a check above
        // ends this one early.
        service->initAudio();
    }

    void voiceSeconds_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("seconds");
        // The rows sit on both sides of the half second: 1499 rounds down to 1 and 1500 up to 2.
        // 2500 has to give 3, which rules out rounding halves to the even number.
        QTest::newRow("1499") << 1499 << 1;
        QTest::newRow("1500") << 1500 << 2;
        QTest::newRow("2499") << 2499 << 2;
        QTest::newRow("2500") << 2500 << 3;
    }

    void voiceSeconds()
    {
        QFETCH(int, ms);
        QFETCH(int, seconds);
        // Emits the service's signal directly, skipping the button and the module, so that just
        // the rounding is tested. The test creates no file at this path.
        emit service->imLink()->voiceRecordFinished(QStringLiteral("/tmp/clip.aac"), ms);
        const QList<QVariantMap> sent = sends();
        QCOMPARE(sent.size(), 1);
        const QList<MessageInfo> cached = service->messageCache.value(amy());
        const QString id = sent[0].value("client_msg_id").toString();
        // The length is read from the cached message, found by the id that went out, where it is
        // kept in whole seconds.
        QVERIFY(std::any_of(cached.cbegin(), cached.cend(), [&](const MessageInfo &m) {
            return m.msgId == id && m.duration == seconds;
        }));
    }

    void voiceWithoutAnOpenChatIsNotSent()
    {
        fx->window.reset();
        // No open() follows, so the page has no chat to send a clip to.
        w = fx->createWindow();
        QVERIFY(w);
        // The record is emptied here because open(), which otherwise does it, is not called for
        // this window.
        nim::testing::clearCalls();
        emit service->imLink()->voiceRecordFinished(QStringLiteral("/tmp/clip.aac"), 3000);
        QVERIFY(sends().isEmpty());
    }

    void effectMenuChoice()
    {
        QStringList entries;
        QPoint menuPlace;
        // Set inside the callback and checked outside it: a QVERIFY in the lambda would return
        // from the lambda alone and let the test go on.
        bool chosen = false;
        QVERIFY(withPopupMenu([&] { QTest::mouseClick(tool("effectBtn"), Qt::LeftButton); },
                              [&](QMenu *menu) {
                                  entries = menuEntryTexts(menu);
                                  // Taken while the menu is open and compared with the button's
                                  // place once it has closed.
                                  menuPlace = menu->pos();
                                  chosen =
                                      chooseMenuEntry(menu, QStringLiteral("🕵️ 隐形墨水"));
                              }));
        QVERIFY(chosen);
        // Under the button's left edge (the screen may push it up to fit).
        const QPoint below =
            tool("effectBtn")->mapToGlobal(QPoint(0, tool("effectBtn")->height() + 4));
        QCOMPARE(menuPlace.x(), below.x());
        QVERIFY(menuPlace.y() <= below.y());
        QCOMPARE(entries, (QStringList{"无特效", "💥 砰", "📢 响亮", "🍃 温柔", "📳 震动",
                                       "🕵️ 隐形墨水"}));
        // The page keeps the effect's internal name and not the label of the menu entry; that name
        // is what goes into a message's extension.
        QCOMPARE(page()->pendingEffect(), QStringLiteral("invisibleInk"));
        QCOMPARE(toastTexts(), QStringList{"已选择特效「隐形墨水」，将随下一条消息发送"});

        // The chosen row is checked next time; closing without a choice changes nothing.
        QStringList checked;
        QVERIFY(withPopupMenu([&] { QTest::mouseClick(tool("effectBtn"), Qt::LeftButton); },
                              [&](QMenu *menu) {
                                  for (QAction *a : menu->actions()) {
                                      if (a->isChecked())
                                          checked << a->text();
                                  }
                                  saveScreenshot(menu, QStringLiteral("mainwindow_effect_menu"));
                                  // Closes the menu without picking an entry, which must leave the
                                  // effect and the toasts as they are.
                                  menu->close();
                              }));
        QCOMPARE(checked, QStringList{"🕵️ 隐形墨水"});
        QCOMPARE(page()->pendingEffect(), QStringLiteral("invisibleInk"));
        // Still just the toast of the first choice: closing the menu adds none.
        QCOMPARE(toastTexts().size(), 1);

        QVERIFY(withPopupMenu(
            [&] { QTest::mouseClick(tool("effectBtn"), Qt::LeftButton); },
            [&](QMenu *menu) { chosen = chooseMenuEntry(menu, QStringLiteral("无特效")); }));
        QVERIFY(chosen);
        // The first entry removes the effect, so the next text would go out without an extension.
        QVERIFY(page()->pendingEffect().isEmpty());
        QCOMPARE(toastTexts().last(), QStringLiteral("已取消特效"));
    }

    void screenshotOfASentTextAndPicture()
    {
        paste(QColor(palette::kAccent));
        // The bracketed emoji code puts a small picture into the bubble's text, so the image shows
        // both kinds of content.
        type(QStringLiteral("这是一条带图片的消息 [笑]"));
        send();
        // Makes sure that both the text and the picture went out before the window is captured.
        QCOMPARE(sends().size(), 2);
        // New rows scroll the transcript; waiting for it to come to rest keeps the image from
        // catching it halfway.
        QVERIFY(testsupport::scrollSettled(w->transcript()));
        const QImage shot = saveScreenshot(w, QStringLiteral("mainwindow_sent_text_image"));
        QVERIFY(!shot.isNull());
    }
};

NUVARIN_TEST_MAIN(TestSending)
#include "tst_sending.moc"
