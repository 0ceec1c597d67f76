// Texts of megabytes from a peer, into a chat that is open and one that is not: the list keeps a
// preview of what a row shows, and repainting the list or reopening the chat costs the GUI thread
// about a frame's work, not seconds.
#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"
#include "core/Startup.h"
#include "mainwindow/ConversationListModel.h"
#include "platform/nim/testing.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"
#include "support/ThreadCpu.h"

#include <QListView>

using namespace testsupport;

namespace {

// A step's GUI-thread work that still fits a frame or two on a slow machine; seconds of layout
// are far above it.
constexpr double kMaxStepCpuMs = 60.0 * kSlowdown;

// Chinese, emoji and line breaks, as a pasted document would bring them.
QString textOf(int megabytes)
{
    const QString line = QStringLiteral("很长的一段文字😀 with words and <b>marks</b>\n");
    QString text;
    text.reserve(qsizetype(megabytes) << 20);
    while (text.size() < (qsizetype(megabytes) << 20))
        text += line;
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

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanupTestCase() { fx.reset(); }

    void longText_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<bool>("open");
        QTest::newRow("1 MB into a closed chat") << 1 << false;
        QTest::newRow("1 MB into the open chat") << 1 << true;
        QTest::newRow("20 MB into a closed chat") << 20 << false;
        QTest::newRow("20 MB into the open chat") << 20 << true;
    }
    void longText()
    {
        QFETCH(int, megabytes);
        QFETCH(bool, open);
        const QString peer = fx->friends.at(0).accid;
        const QString other = fx->friends.at(1).accid;
        w->openConversation(open ? peer : other);
        const QString text = textOf(megabytes);
        QVERIFY(fx->injectPeerText(peer, QStringLiteral("long%1").arg(++serial), text));
        QTRY_COMPARE(previewOf(peer), convrules::previewText(text));
        QVERIFY(previewOf(peer).toUcs4().size() <= convrules::kMaxPreviewChars);

        const double repaint = cpuOf([this] { list()->viewport()->repaint(); });
        QVERIFY2(repaint < kMaxStepCpuMs, qPrintable(QString::number(repaint)));

        w->openConversation(other);
        const double reopen = cpuOf([&] { w->openConversation(peer); });
        QVERIFY2(reopen < kMaxStepCpuMs, qPrintable(QString::number(reopen)));
        QCOMPARE(w->openConversationId(), peer);
        qInfo("%d MB: list repaint %.1f ms, reopening the chat %.1f ms CPU", megabytes, repaint,
              reopen);
    }
};

NUVARIN_TEST_MAIN(TestLongTexts)
#include "tst_longtexts.moc"
