// Long texts from a peer, into a chat that is open and one that is not: the list keeps a preview
// of what a row shows and draws nothing longer, and the reopened chat lays out the text cut to
// what a bubble shows; the debug log keeps a cut of the text, sent or received. What the
// repaint and the reopening cost this machine is a benchmark here, reported, not judged.
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptLimits.h"
#include "chatview/TranscriptModel.h"
#include "im/ConversationPreview.h"
#include "im/Conversations.h"
#include "im/MessageRepository.h"
#include "mainwindow/ConversationListModel.h"
#include "platform/nim/testing.h"
#include "support/ListRows.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QListView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>

using namespace testsupport;

namespace {

// Chats of a long text each: four for the cases, two for the benchmark.
constexpr int kLongChats = 6;

// Chinese, emoji, markup and line breaks, as a pasted document would bring them; `chars` UTF-16
// units of it.
QString textOf(qsizetype chars)
{
    const QString line = QStringLiteral("很长的一段文字😀 with words and <b>marks</b>\n");
    QString text;
    text.reserve(chars + line.size());
    while (text.size() < chars)
        text += line;
    text.truncate(chars);
    return text;
}

} // namespace

class TestLongTexts : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    int serial = 0;

    QListView *list() const { return fx->find<QListView>("conversationList"); }
    int rowOf(const QString &id) const
    {
        for (int row = 0; row < rowCount(list()); ++row) {
            if (rowData(list(), row, ConversationListModel::IdRole).toString() == id)
                return row;
        }
        return -1;
    }
    QString previewOf(const QString &id) const
    {
        const int row = rowOf(id);
        return row < 0 ? QString()
                       : rowData(list(), row, ConversationListModel::PreviewRole).toString();
    }
    // A text from the peer, under an id of its own; returns the id.
    QString receive(const QString &peer, const QString &text)
    {
        const QString id = QStringLiteral("long%1").arg(++serial);
        nim::IMMessage message;
        message.from_id = peer.toStdString();
        message.to_accid = fx->account.accid.toStdString();
        message.client_msg_id = id.toStdString();
        message.msg_body = text.toStdString();
        message.time = QDateTime::currentMSecsSinceEpoch();
        nim::testing::injectReceivedMessage(message);
        return id;
    }
    // The text, received and settled: the IM layer done with it, the list showing its preview.
    bool received(const QString &peer, const QString &text, QString *id = nullptr)
    {
        const QString made = receive(peer, text);
        if (id)
            *id = made;
        return nim::testing::waitForIdle(kTryLimitMs) &&
               QTest::qWaitFor([&] { return previewOf(peer) == convrules::previewText(text); },
                               kTryLimitMs);
    }
    // What the conversation row keeps of its last message.
    QString rowLastMessage(const QString &id) const
    {
        for (const ConversationInfo &row :
             NimService::instance()->conversations()->getConversationList()) {
            if (row.conversationId == id)
                return row.lastMessage;
        }
        return QString();
    }
    // The message's text as the held records keep it.
    QString heldText(const QString &conversationId, const QString &msgId) const
    {
        const auto &held = NimService::instance()->messageRepository()->byConversation();
        for (const MessageInfo &m : held.value(conversationId)) {
            if (m.msgId == msgId)
                return m.content;
        }
        return QString();
    }
    MessageDisplayWidget *transcript() const
    {
        return fx->find<MessageDisplayWidget>("messageView");
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        // A friend of its own for each row, so every chat holds one long text.
        QList<FakeFriend> friends = fx->friends;
        for (int i = 0; i < kLongChats; ++i) {
            FakeFriend entry = fx->friends.first();
            entry.friendId = 10 + i;
            entry.accid = QStringLiteral("accid_long%1").arg(i);
            entry.nickName = QStringLiteral("长文%1").arg(i);
            friends.append(entry);
        }
        fx->login.backend.settingsOf(fx->account).friends = friends;
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanupTestCase() { fx.reset(); }

    // The list keeps a preview, and what its delegate draws of the row is no longer than that
    // whatever the text; the reopened chat holds the text whole but lays out only what a bubble
    // shows of it. A character past a bubble's most passes every bound; a megabyte is some two
    // hundred bubbles.
    void longText_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("peer");
        constexpr int kPastABubble = transcriptlimits::kMaxTextChars + 1;
        QTest::newRow("a character past a bubble's most into a closed chat")
            << kPastABubble << false << "accid_long0";
        QTest::newRow("a character past a bubble's most into the open chat")
            << kPastABubble << true << "accid_long1";
        QTest::newRow("1 MB into a closed chat") << (1 << 20) << false << "accid_long2";
        QTest::newRow("1 MB into the open chat") << (1 << 20) << true << "accid_long3";
    }
    void longText()
    {
        QFETCH(int, chars);
        QFETCH(bool, open);
        QFETCH(QString, peer);
        const QString other = fx->friends.at(1).accid;
        w->openConversation(open ? peer : other);
        QVERIFY(firstPageShown(open ? peer : other));
        const QString text = textOf(chars);
        QString id;
        QVERIFY(received(peer, text, &id));
        QCOMPARE(previewOf(peer), convrules::previewText(text));
        QVERIFY(previewOf(peer).toUcs4().size() <= convrules::kMaxPreviewChars);
        QCoreApplication::processEvents();
        // The row holds a line of it, however the session's change and the list's merge brought
        // it: not the text whole, compared and cut again at every merge.
        const qsizetype rowHeld = rowLastMessage(peer).size();
        QVERIFY2(rowHeld > 0 && rowHeld <= 2 * kRowPreviewChars,
                 qPrintable(QStringLiteral("the row holds %1 characters").arg(rowHeld)));

        // Every text the list's delegate draws for the row.
        const int row = rowOf(peer);
        QVERIFY(row >= 0);
        for (int role :
             {int(Qt::DisplayRole), int(ConversationListModel::PreviewRole),
              int(ConversationListModel::TimeRole), int(ConversationListModel::BadgeRole),
              int(ConversationListModel::NoticeRole),
              int(ConversationListModel::AvatarLetterRole)}) {
            const qsizetype drawn = rowData(list(), row, role).toString().toUcs4().size();
            QVERIFY2(drawn <= convrules::kMaxPreviewChars,
                     qPrintable(QStringLiteral("role %1: %2 characters").arg(role).arg(drawn)));
        }
        list()->viewport()->repaint();

        w->openConversation(other);
        w->openConversation(peer);
        QVERIFY(firstPageShown(peer));
        QCOMPARE(w->openConversationId(), peer);
        QCoreApplication::processEvents();
        w->repaint();
        MessageDisplayWidget *view = transcript();
        QVERIFY(view);
        QCOMPARE(testsupport::transcriptRowIds(view), QStringList{id});
        const TranscriptRow &shown = view->model()->rowAt(view->rowOfMessage(id));
        QCOMPARE(shown.message.text.size(), text.size()); // kept whole
        QCOMPARE(shown.shownText.size(), transcriptlimits::kMaxTextChars);
        QVERIFY(shown.shownText.endsWith(QChar(0x2026)));
        // One copy of the text in the program, whatever holds it: the held records and the
        // transcript's row share it.
        QCOMPARE(heldText(peer, id).constData(), shown.message.text.constData());
        const QTextDocument *laidOut = view->messageDocument(id);
        QVERIFY(laidOut);
        // The paragraph's end counts as a character of its own.
        QVERIFY2(laidOut->characterCount() <= transcriptlimits::kMaxTextChars + 1,
                 qPrintable(QString::number(laidOut->characterCount())));
    }

    // What repainting the list and reopening the chat cost this machine, with a text of the
    // most a bubble shows and with a megabyte.
    void longTextSpeed_data()
    {
        QTest::addColumn<int>("chars");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("reopen"); // or repaint the list
        QTest::newRow("list repaint, a bubble's most")
            << transcriptlimits::kMaxTextChars << "accid_long4" << false;
        QTest::newRow("reopening, a bubble's most")
            << transcriptlimits::kMaxTextChars << "accid_long4" << true;
        QTest::newRow("list repaint, 1 MB") << (1 << 20) << "accid_long5" << false;
        QTest::newRow("reopening, 1 MB") << (1 << 20) << "accid_long5" << true;
    }
    void longTextSpeed()
    {
        QFETCH(int, chars);
        QFETCH(QString, peer);
        QFETCH(bool, reopen);
        const QString text = textOf(chars);
        if (previewOf(peer) != convrules::previewText(text))
            QVERIFY(received(peer, text));
        const QString other = fx->friends.at(1).accid;
        QCoreApplication::processEvents();
        if (reopen) {
            // Once before, so what a first opening makes once (fonts, emoji pictures) is there.
            w->openConversation(other);
            w->openConversation(peer);
            QVERIFY(firstPageShown(peer));
            QCoreApplication::processEvents();
            QBENCHMARK
            {
                w->openConversation(other);
                w->openConversation(peer);
                QVERIFY(firstPageShown(peer));
                QCoreApplication::processEvents();
                w->repaint();
            }
        } else {
            QBENCHMARK
            {
                list()->viewport()->repaint();
            }
        }
    }

    // A megabyte sent or received leaves a few lines in the debug log, its text cut as a
    // received text is, never the text whole.
    void longTextLoggedCut_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("sent") << true;
        QTest::newRow("received") << false;
    }
    void longTextLoggedCut()
    {
        QFETCH(bool, own);
        const QString peer = fx->friends.at(0).accid;
        w->openConversation(peer);
        QVERIFY(firstPageShown(peer));
        QCoreApplication::processEvents();
        // Marked at both ends, so neither end can hide in a cut line.
        const QString text = QStringLiteral("开头") + textOf(1 << 20) + QStringLiteral("结尾");
        LogCapture log;
        if (own) {
            auto *input = fx->find<ChatInputWidget>("messageInput");
            QVERIFY(input);
            input->findChild<QTextEdit *>()->setPlainText(text);
            QTest::mouseClick(fx->find<QPushButton>("sendBtn"), Qt::LeftButton);
        } else {
            // A received message's line is in a category off by default: asked for here.
            QLoggingCategory::setFilterRules(QStringLiteral("nuvarin.im.received.debug=true"));
            receive(peer, text);
        }
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        TRY_COMPARE(previewOf(peer), convrules::previewText(text));
        const QStringList lines = log.lines();
        QLoggingCategory::setFilterRules(QString());
        const QString joined = lines.join(QLatin1Char('\n'));
        QVERIFY(joined.contains(QStringLiteral("开头")));
        QVERIFY(!joined.contains(QStringLiteral("结尾")));
        qsizetype widestLine = 0;
        for (const QString &line : lines)
            widestLine = std::max(widestLine, line.size());
        QVERIFY2(widestLine < 1000,
                 qPrintable(QStringLiteral("a line of %1 characters").arg(widestLine)));
        QVERIFY2(joined.size() < 64 * 1024,
                 qPrintable(QStringLiteral("%1 characters logged").arg(joined.size())));
    }
};

NUVARIN_TEST_MAIN(TestLongTexts)
#include "tst_longtexts.moc"
