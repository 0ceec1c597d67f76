// Texts of megabytes from a peer, into a chat that is open and one that is not: the list keeps a
// preview of what a row shows, and repainting the list or reopening the chat costs the GUI thread
// about a frame's work, not seconds; the debug log keeps a cut of the text, sent or received.
#include "chatview/ChatInputWidget.h"
#include "chatview/TranscriptLimits.h"
#include "core/NimService.h"
#include "core/Startup.h"
#include "mainwindow/ConversationListModel.h"
#include "platform/nim/testing.h"
#include "support/ListRows.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"
#include "support/ThreadCpu.h"

#include <QListView>
#include <QPushButton>
#include <QTextEdit>

using namespace testsupport;

namespace {

// A few frames' work: a busy machine's cache misses cost CPU time too, and an unbounded text
// costs seconds, far above either.
constexpr double kFrameCpuMs = 4 * 16.0 * kSlowdown;
// What reading a megabyte from the store and handing it on may add to opening a chat: a few
// copies, each a fresh allocation the kernel maps in.
constexpr double kMegabyteCpuMs = 2 * kFrameCpuMs;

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
    double baseline = 0;

    QListView *list() const { return fx->find<QListView>("conversationList"); }
    QString previewOf(const QString &id) const
    {
        for (int row = 0; row < rowCount(list()); ++row) {
            if (rowData(list(), row, ConversationListModel::IdRole).toString() == id)
                return rowData(list(), row, ConversationListModel::PreviewRole).toString();
        }
        return QString();
    }
    // The GUI thread's work for one step and the layout and painting it leaves behind.
    template<typename Step>
    double cpuOf(Step step)
    {
        const double before = threadCpuMs();
        step();
        QCoreApplication::processEvents();
        w->repaint();
        return threadCpuMs() - before;
    }
    // A text from the peer, under an id of its own.
    void receive(const QString &peer, const QString &text)
    {
        nim::IMMessage message;
        message.from_id = peer.toStdString();
        message.to_accid = fx->account.accid.toStdString();
        message.client_msg_id = QStringLiteral("long%1").arg(++serial).toStdString();
        message.msg_body = text.toStdString();
        message.time = QDateTime::currentMSecsSinceEpoch();
        nim::testing::injectReceivedMessage(message);
    }
    // The least work of a few times opening the chat from another one.
    double reopening(const QString &id, const QString &other)
    {
        double least = 1e9;
        for (int i = 0; i < 3; ++i) {
            w->openConversation(other);
            least = std::min(least, cpuOf([&] { w->openConversation(id); }));
        }
        return least;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        // A friend of its own for each row, so every chat holds one long text.
        QList<FakeFriend> friends = fx->friends;
        for (int i = 0; i < 4; ++i) {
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
        // What a chat costs to open with a text of the most a bubble shows.
        const QString peer = fx->friends.at(1).accid;
        QVERIFY(fx->injectPeerText(peer, QStringLiteral("shown"),
                                   textOf(transcriptlimits::kMaxTextChars)));
        baseline = reopening(peer, fx->friends.at(0).accid);
    }
    void cleanupTestCase() { fx.reset(); }

    // The list keeps a preview, so painting the row costs a frame whatever the text; opening
    // the chat with a megabyte costs what opening it costs with a text the bubble shows whole,
    // and the megabyte's copies.
    void longText_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("peer");
        QTest::newRow("1 MB into a closed chat") << 1 << false << "accid_long0";
        QTest::newRow("1 MB into the open chat") << 1 << true << "accid_long1";
        QTest::newRow("20 MB into a closed chat") << 20 << false << "accid_long2";
        QTest::newRow("20 MB into the open chat") << 20 << true << "accid_long3";
    }
    void longText()
    {
        QFETCH(int, megabytes);
        QFETCH(bool, open);
        QFETCH(QString, peer);
        const QString other = fx->friends.at(1).accid;
        w->openConversation(open ? peer : other);
        const QString text = textOf(qsizetype(megabytes) << 20);
        // Our IM layer keeps a session's last text in its session file: 20 MB take it a while.
        receive(peer, text);
        QVERIFY(nim::testing::waitForIdle(60000));
        QTRY_COMPARE_WITH_TIMEOUT(previewOf(peer), convrules::previewText(text), 60000);
        QVERIFY(previewOf(peer).toUcs4().size() <= convrules::kMaxPreviewChars);
        QCoreApplication::processEvents();

        const double before = threadCpuMs();
        list()->viewport()->repaint();
        const double repaint = threadCpuMs() - before;
        QVERIFY2(repaint < kFrameCpuMs, qPrintable(QString::number(repaint)));

        const double reopen = reopening(peer, other);
        if (megabytes == 1)
            QVERIFY2(reopen < baseline + kMegabyteCpuMs,
                     qPrintable(QStringLiteral("%1 against %2").arg(reopen).arg(baseline)));
        QCOMPARE(w->openConversationId(), peer);
        qInfo("%d MB: list repaint %.1f ms, opening the chat %.1f ms CPU (%.1f ms with %d "
              "characters)",
              megabytes, repaint, reopen, baseline, transcriptlimits::kMaxTextChars);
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
            receive(peer, text);
        }
        QVERIFY(nim::testing::waitForIdle(60000));
        QTRY_COMPARE_WITH_TIMEOUT(previewOf(peer), convrules::previewText(text), 60000);
        const QStringList lines = log.lines();
        const QString joined = lines.join(QLatin1Char('\n'));
        QVERIFY(joined.contains(QStringLiteral("开头")));
        QVERIFY(!joined.contains(QStringLiteral("结尾")));
        qsizetype longest = 0;
        for (const QString &line : lines)
            longest = std::max(longest, line.size());
        QVERIFY2(longest < 1000,
                 qPrintable(QStringLiteral("a line of %1 characters").arg(longest)));
        QVERIFY2(joined.size() < 64 * 1024,
                 qPrintable(QStringLiteral("%1 characters logged").arg(joined.size())));
    }
};

NUVARIN_TEST_MAIN(TestLongTexts)
#include "tst_longtexts.moc"
