#include "support/Bubbles.h"
#include "support/TestMain.h"

#include "chatview/BubbleMenu.h"
#include "chatview/MessageDisplayWidget.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace bubbles = testsupport::bubbles;

class TestBubbleMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void entries_data();
    void entries();
    void choosingAnEntry_data();
    void choosingAnEntry();
    void copyPutsTheTextOnTheClipboard();
    void escapeEmitsNothing();
    void rightClickOnTheTextOpensTheMenu();
    void styleSheetKeepsItsLayout();

private:
    QTemporaryFile existingFile;
};

namespace {

// One line per menu: entry texts joined by "|", the separator as "-".
QString describe(const QList<bubblemenu::Entry> &entries)
{
    QStringList parts;
    for (const auto &entry : entries)
        parts.append(entry.isSeparator() ? QStringLiteral("-") : entry.text);
    return parts.join('|');
}

QDateTime someTime()
{
    return QDateTime(QDate(2026, 3, 12), QTime(10, 0));
}

// Opens the text bubble's menu of the view's only message and lets `act` handle the open menu.
void openMenu(MessageDisplayWidget &view, std::function<void(QMenu *)> act)
{
    QTextEdit *text = view.findChild<QTextEdit *>();
    QVERIFY(text);
    QWidget *bubble = text->parentWidget();
    bool acted = false;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        acted = true;
        act(menu);
    });
    emit bubble->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(acted);
}

void choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    }
    QFAIL(qPrintable("no entry " + text));
}

} // namespace

void TestBubbleMenu::initTestCase()
{
    QVERIFY(existingFile.open());
}

void TestBubbleMenu::entries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<QString>("msgId");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("menu");

    const QString peerText = "复制|回复|转发|存备忘录|多选|-|删除";
    const QString ownText = "复制|回复|转发|存备忘录|多选|-|撤回|删除";
    QTest::newRow("peer text") << "text" << false << "m1"
                               << "你好" << peerText;
    QTest::newRow("own text") << "text" << true << "m1"
                              << "你好" << ownText;
    QTest::newRow("own text without id") << "text" << true << ""
                                         << "你好" << peerText;
    QTest::newRow("peer text without id") << "text" << false << ""
                                          << "你好" << peerText;
    QTest::newRow("text that is a web address") << "text" << false << "m1"
                                                << "https://example.test/a"
                                                << "复制|回复|转发|存备忘录|多选|另存为|-|删除";
    QTest::newRow("text that is a plain web address")
        << "text" << true << "m1"
        << "http://example.test/a"
        << "复制|回复|转发|存备忘录|多选|另存为|-|撤回|删除";
    QTest::newRow("web address in upper case is text") << "text" << false << "m1"
                                                       << "HTTPS://example.test/a" << peerText;
    QTest::newRow("text that is JSON") << "text" << false << "m1"
                                       << "{\"a\":1}"
                                       << "复制|回复|转发|存备忘录|多选|另存为|-|删除";
    QTest::newRow("text naming an existing file")
        << "text" << false << "m1" << existingFile.fileName()
        << "复制|回复|转发|存备忘录|多选|另存为|-|删除";
    QTest::newRow("text naming a missing file")
        << "text" << false << "m1" << existingFile.fileName() + ".gone" << peerText;
    QTest::newRow("own image") << "image" << true << "m1"
                               << "/no/such.png"
                               << "回复|存备忘录|多选|另存为|-|撤回|删除";
    QTest::newRow("own image with its picture")
        << "image" << true << "m1" << existingFile.fileName()
        << "回复|转发|存备忘录|多选|另存为|-|撤回|删除";
    QTest::newRow("peer image") << "image" << false << "m1"
                                << "/no/such.png"
                                << "回复|存备忘录|多选|另存为|-|删除";
    QTest::newRow("own voice") << "audio" << true << "m1"
                               << "{\"url\":\"x\"}"
                               << "回复|存备忘录|多选|另存为|-|撤回|删除";
    QTest::newRow("video") << "video" << false << "m1"
                           << ""
                           << "回复|存备忘录|多选|另存为|-|删除";
    QTest::newRow("own file without id") << "file" << true << ""
                                         << ""
                                         << "回复|存备忘录|多选|另存为|-|删除";
    QTest::newRow("chain card") << "chain" << true << "m1"
                                << "[接龙] 周五聚餐（3条）"
                                << "回复|存备忘录|多选|-|撤回|删除";
    QTest::newRow("check-in card") << "checkin" << false << "m1"
                                   << "[打卡]"
                                   << "回复|存备忘录|多选|-|删除";
    QTest::newRow("kind compared exactly") << "Text" << false << "m1"
                                           << "x"
                                           << "回复|存备忘录|多选|-|删除";
}

void TestBubbleMenu::entries()
{
    QFETCH(QString, kind);
    QFETCH(bool, isSelf);
    QFETCH(QString, msgId);
    QFETCH(QString, content);
    QFETCH(QString, menu);
    QCOMPARE(describe(bubblemenu::entries(kind, isSelf, msgId, content)), menu);
}

void TestBubbleMenu::choosingAnEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("action");

    QTest::newRow("回复") << "回复"
                          << "reply";
    QTest::newRow("转发") << "转发"
                          << "forward";
    QTest::newRow("存备忘录") << "存备忘录"
                              << "memo";
    QTest::newRow("多选") << "多选"
                          << "multiselect";
    QTest::newRow("撤回") << "撤回"
                          << "recall";
    QTest::newRow("删除") << "删除"
                          << "delete";
}

void TestBubbleMenu::choosingAnEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, action);
    MessageDisplayWidget view;
    view.append(bubbles::text("m-7", true, someTime(), "明天见", "我"));
    QSignalSpy spy(&view, &MessageDisplayWidget::messageAction);
    openMenu(view, [&](QMenu *menu) { choose(menu, entry); });
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    QCOMPARE(args.at(0).toString(), action);
    QCOMPARE(args.at(1).toString(), QStringLiteral("m-7"));
    QCOMPARE(args.at(2).toString(), QStringLiteral("明天见"));
    QCOMPARE(args.at(3).toBool(), true);
    QCOMPARE(args.at(4).toString(), QStringLiteral("text"));
}

void TestBubbleMenu::copyPutsTheTextOnTheClipboard()
{
    MessageDisplayWidget view;
    view.append(bubbles::text("m-1", false, someTime(), "复制这段 [笑]", "小王"));
    QSignalSpy spy(&view, &MessageDisplayWidget::messageAction);
    QGuiApplication::clipboard()->clear();
    openMenu(view, [](QMenu *menu) { choose(menu, "复制"); });
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("复制这段 [笑]"));
    QCOMPARE(spy.count(), 0);
}

void TestBubbleMenu::escapeEmitsNothing()
{
    MessageDisplayWidget view;
    view.append(bubbles::text("m-1", true, someTime(), "hi"));
    QSignalSpy spy(&view, &MessageDisplayWidget::messageAction);
    QGuiApplication::clipboard()->setText("before");
    QPointer<QMenu> opened;
    openMenu(view, [&](QMenu *menu) {
        opened = menu;
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    QCOMPARE(spy.count(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(opened.isNull()); // the menu dies with its request
}

void TestBubbleMenu::rightClickOnTheTextOpensTheMenu()
{
    MessageDisplayWidget view;
    view.append(bubbles::text("m-1", false, someTime(), "右键", "小王"));
    QTextEdit *text = view.findChild<QTextEdit *>();
    QVERIFY(text);
    QString firstEntry;
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            firstEntry = menu->actions().value(0)->text();
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                            text->viewport()->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(text->viewport(), &event);
    QCOMPARE(firstEntry, QStringLiteral("复制"));
}

void TestBubbleMenu::styleSheetKeepsItsLayout()
{
    const QString sheet = bubblemenu::styleSheet();
    QCOMPARE(sheet.size(), 410);
    QVERIFY(sheet.startsWith("\n            QMenu { background-color: #1a1d26;"));
    QVERIFY(sheet.endsWith("margin: 4px 8px; }\n        "));
}

NUVARIN_TEST_MAIN(TestBubbleMenu)
#include "tst_bubblemenu.moc"
