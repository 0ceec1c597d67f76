/*
 * Tests the right-click menu of chat bubbles on two levels. Tables of inputs check the free
 * functions in bubblemenu directly: the entries offered, the mark's tooltip and the style sheet.
 * The other tests append one bubble to a MessageDisplayWidget, open its real menu and drive it.
 * The code that acts on the menu is queued on a timer before the right-click, because the click
 * returns only after the menu has closed. Results are then read from the messageAction signal, the
 * clipboard or the entry texts seen while the menu was open, so a signal spy must be attached
 * before the click.
 */
#include "support/Bubbles.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/BubbleMenu.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>

#include "support/PopupMenu.h"

#include <functional>

namespace bubbles = testsupport::bubbles;

// Lets a BubbleSpec travel in a QVariant, which is how addColumn() and QFETCH store and read the
// "rowSpec" columns below. It has to stand at global scope and before the first such use.
Q_DECLARE_METATYPE(BubbleSpec)

class TestBubbleMenu : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, initTestCase() first. A slot called X_data fills
    // the table for X, which then runs once per row, so the two names must be changed together.
    void initTestCase();
    void entries_data();
    void entries();
    void choosingAnEntry_data();
    void choosingAnEntry();
    void copyPutsTheTextOnTheClipboard();
    void escapeEmitsNothing();
    void rightClickOnTheTextOpensTheMenu();
    void rightClickOnEachKind_data();
    void rightClickOnEachKind();
    void recallOnlyOnceAccepted_data();
    void recallOnlyOnceAccepted();
    void markToolTips_data();
    void markToolTips();
    void styleSheetKeepsItsLayout();

private:
    // Opened once in initTestCase() and kept as a member so that the file stays on disk until the
    // test object goes. entries_data() only stores its name in rows; the file must still exist
    // later, when entries() runs them.
    QTemporaryFile existingFile;
};

namespace {

// One line per menu: entry texts joined by "|", the separator as "-".
QString describe(const QList<bubblemenu::Entry> &entries)
{
    // Folding the menu into one string makes a single comparison cover the entries, their order
    // and the place of the separator, and a failure prints both menus in full.
    QStringList parts;
    for (const auto &entry : entries)
        parts.append(entry.isSeparator() ? QStringLiteral("-") : entry.text);
    return parts.join('|');
}

// A fixed moment, so that no bubble depends on the clock of the machine running the tests.
QDateTime someTime()
{
    return QDateTime(QDate(2026, 3, 12), QTime(10, 0));
}

// Waits until the window is exposed and the scroll bar rests at its end. Positions taken from the
// view before that could still shift, and a click aimed at a bubble would miss it.
void showView(MessageDisplayWidget &view)
{
    view.resize(560, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TRY_VERIFY(view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum());
}

// Right-clicks the bubble of the view's first message and lets `act` handle the open menu;
// false when no menu came up.
bool openMenu(MessageDisplayWidget &view, std::function<void(QMenu *)> act)
{
    // Showing comes first because the rows must be laid out before one can be clicked. `act` has
    // to leave the menu closed, by choosing an entry, pressing Escape or calling close(), or the
    // click below does not return.
    showView(view);
    const QStringList ids = testsupport::transcriptRowIds(&view);
    if (ids.isEmpty())
        return false;
    bool acted = false;
    // Queued before the click, since nothing after the click runs while the menu is open: the
    // menu's own event loop fires this timer. Capturing locals by reference works because `acted`
    // is read only after that loop has ended.
    QTimer::singleShot(0, [&] {
        // With no menu up there is no active popup, the cast gives null and `acted` stays false.
        // That is how tests tell "no menu" from a menu that was handled.
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            acted = true;
            act(menu);
        }
    });
    testsupport::rightClickBubble(&view, ids.first());
    return acted;
}

// Picks an entry as a keyboard user would: highlight it, then press Return. This goes through the
// menu's normal triggering, so the code waiting on the menu gets its answer as it would from a
// real choice.
void choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            // Return has closed the menu, so the loop must not go on to its remaining actions.
            return;
        }
    }
    QFAIL(qPrintable("no entry " + text));
}

} // namespace

void TestBubbleMenu::initTestCase()
{
    // A QTemporaryFile has no name until it is opened, and entries_data() needs the name. Qt Test
    // calls this slot before any data slot, which gives the right order.
    QVERIFY(existingFile.open());
}

void TestBubbleMenu::entries_data()
{
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<QString>("msgId");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("menu");

    // The two usual text menus differ only in "撤回", which stands right after the separator. Rows
    // that expect peerText for an own message therefore state that recall is withheld.
    const QString peerText = "复制|回复|转发|存备忘录|多选|-|删除";
    const QString ownText = "复制|回复|转发|存备忘录|多选|-|撤回|删除";
    QTest::newRow("peer text") << MessageKind::Text << false << "m1"
                               << "你好" << peerText;
    QTest::newRow("own text") << MessageKind::Text << true << "m1"
                              << "你好" << ownText;
    // Recall needs a message id: the same own text as in the row above loses "撤回" once the id is
    // empty, while the other entries stay.
    QTest::newRow("own text without id") << MessageKind::Text << true << ""
                                         << "你好" << peerText;
    QTest::newRow("peer text without id") << MessageKind::Text << false << ""
                                          << "你好" << peerText;
    // A text gains "另存为" when its content starts like a web address or is JSON. The prefix is
    // matched by case, so the upper-case row further down keeps the plain text menu.
    QTest::newRow("text that is a web address") << MessageKind::Text << false << "m1"
                                                << "https://example.test/a"
                                                << "复制|回复|转发|存备忘录|多选|另存为|-|删除";
    QTest::newRow("text that is a plain web address")
        << MessageKind::Text << true << "m1"
        << "http://example.test/a"
        << "复制|回复|转发|存备忘录|多选|另存为|-|撤回|删除";
    QTest::newRow("web address in upper case is text") << MessageKind::Text << false << "m1"
                                                       << "HTTPS://example.test/a" << peerText;
    QTest::newRow("text that is JSON") << MessageKind::Text << false << "m1"
                                       << "{\"a\":1}"
                                       << "复制|回复|转发|存备忘录|多选|另存为|-|删除";
    // The sender's words, never a file of this machine to copy.
    QTest::newRow("text naming an existing file")
        << MessageKind::Text << false << "m1" << existingFile.fileName() << peerText;
    QTest::newRow("text naming a missing file")
        << MessageKind::Text << false << "m1" << existingFile.fileName() + ".gone" << peerText;
    // An image offers "转发" only when its picture can be found. This path leads nowhere, so the
    // entry is missing; the next row differs only in naming the existing file and gets it. "另存为"
    // is offered in both.
    QTest::newRow("own image") << MessageKind::Image << true << "m1"
                               << "/no/such.png"
                               << "回复|存备忘录|多选|另存为|-|撤回|删除";
    QTest::newRow("own image with its picture")
        << MessageKind::Image << true << "m1" << existingFile.fileName()
        << "回复|转发|存备忘录|多选|另存为|-|撤回|删除";
    QTest::newRow("peer image") << MessageKind::Image << false << "m1"
                                << "/no/such.png"
                                << "回复|存备忘录|多选|另存为|-|删除";
    QTest::newRow("own voice") << MessageKind::Audio << true << "m1"
                               << "{\"url\":\"x\"}"
                               << "回复|存备忘录|多选|另存为|-|撤回|删除";
    QTest::newRow("video") << MessageKind::Video << false << "m1"
                           << ""
                           << "回复|存备忘录|多选|另存为|-|删除";
    // A file is saved and forwarded from its address, or, the user's own, from its path.
    QTest::newRow("own file without id") << MessageKind::File << true << ""
                                         << ""
                                         << "回复|存备忘录|多选|-|删除";
    QTest::newRow("received file") << MessageKind::File << false << "m1"
                                   << "{\"name\":\"a.zip\",\"url\":\"http://127.0.0.1:9/f\"}"
                                   << "回复|转发|存备忘录|多选|另存为|-|删除";
    // The content here is a bare path instead of JSON. As the file exists, it can be forwarded and
    // saved; with empty content, as in "own file without id", both entries disappear.
    QTest::newRow("own file still here")
        << MessageKind::File << true << "m1" << existingFile.fileName()
        << "回复|转发|存备忘录|多选|另存为|-|撤回|删除";
    // Cards have neither "复制", "转发" nor "另存为", though their content is readable text: the kind
    // decides here, not the content.
    QTest::newRow("chain card") << MessageKind::Chain << true << "m1"
                                << "[接龙] 周五聚餐（3条）"
                                << "回复|存备忘录|多选|-|撤回|删除";
    QTest::newRow("check-in card") << MessageKind::Checkin << false << "m1"
                                   << "[打卡]"
                                   << "回复|存备忘录|多选|-|删除";
}

void TestBubbleMenu::entries()
{
    QFETCH(MessageKind, kind);
    QFETCH(bool, isSelf);
    QFETCH(QString, msgId);
    QFETCH(QString, content);
    QFETCH(QString, menu);
    QCOMPARE(describe(bubblemenu::entries(kind, isSelf, msgId, content)), menu);
}

void TestBubbleMenu::choosingAnEntry_data()
{
    // "复制" has no row because it emits no signal; copyPutsTheTextOnTheClipboard() covers it.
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
    // An own message with an id and no failed or pending mark, since "撤回" is one of the rows and
    // would not be offered otherwise.
    view.append(bubbles::text("m-7", true, someTime(), "明天见", "我"));
    QSignalSpy spy(&view, &MessageDisplayWidget::messageAction);
    QVERIFY(openMenu(view, [&](QMenu *menu) { choose(menu, entry); }));
    QCOMPARE(spy.count(), 1);
    // The signal carries, in this order, the action name, message id, content, own-message flag
    // and kind. Receivers depend on the position, so each argument is checked by index.
    const QList<QVariant> args = spy.takeFirst();
    QCOMPARE(args.at(0).toString(), action);
    QCOMPARE(args.at(1).toString(), QStringLiteral("m-7"));
    QCOMPARE(args.at(2).toString(), QStringLiteral("明天见"));
    QCOMPARE(args.at(3).toBool(), true);
    QCOMPARE(args.at(4).value<MessageKind>(), MessageKind::Text);
}

void TestBubbleMenu::copyPutsTheTextOnTheClipboard()
{
    MessageDisplayWidget view;
    view.append(bubbles::text("m-1", false, someTime(), "复制这段 [笑]", "小王"));
    QSignalSpy spy(&view, &MessageDisplayWidget::messageAction);
    // Emptied first, so that text left by an earlier test cannot make the comparison pass.
    QGuiApplication::clipboard()->clear();
    QVERIFY(openMenu(view, [](QMenu *menu) { choose(menu, "复制"); }));
    // The emoji must come back as its bracketed code, the way the message was written. The view
    // does the copying itself, hence the zero signal count that follows.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("复制这段 [笑]"));
    QCOMPARE(spy.count(), 0);
}

void TestBubbleMenu::escapeEmitsNothing()
{
    MessageDisplayWidget view;
    view.append(bubbles::text("m-1", true, someTime(), "hi"));
    QSignalSpy spy(&view, &MessageDisplayWidget::messageAction);
    // A known text, so the later check can show that dismissing the menu left the clipboard
    // untouched.
    QGuiApplication::clipboard()->setText("before");
    // QPointer turns null when its object is deleted, so it can be asked about the menu after
    // openMenu() has returned, where a plain pointer would dangle.
    QPointer<QMenu> opened;
    QVERIFY(openMenu(view, [&](QMenu *menu) {
        opened = menu;
        QTest::keyClick(menu, Qt::Key_Escape);
    }));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(opened.isNull()); // the menu dies with its request
}

// A press on the text opens its selection area; a right-click there is still the message's menu.
void TestBubbleMenu::rightClickOnTheTextOpensTheMenu()
{
    MessageDisplayWidget view;
    view.append(bubbles::text("m-1", false, someTime(), "右键", "小王"));
    showView(view);
    const QPoint onText = view.messageGeometry("m-1").text.center();
    // The left click makes the view create the selection editor over the text. Without it
    // findChild() finds nothing, and the right-click would land on the view and not on the editor
    // this test is about.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onText);
    auto *text = view.findChild<QTextEdit *>(QStringLiteral("textSelection"));
    QVERIFY(text);
    QString firstEntry;
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            firstEntry = menu->actions().value(0)->text();
            menu->close();
        }
    });
    // Sent by hand to the editor's viewport, the widget that receives mouse input in a QTextEdit.
    // The event needs both the local point and the same point in screen coordinates. sendEvent()
    // is synchronous, so the timer above must already be queued.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                            text->viewport()->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(text->viewport(), &event);
    QCOMPARE(firstEntry, QStringLiteral("复制"));
}

void TestBubbleMenu::rightClickOnEachKind_data()
{
    QTest::addColumn<BubbleSpec>("rowSpec");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("content");

    // Static, because this slot returns before the rows run. A local directory would be deleted by
    // then, together with the picture that the "picture" row shows.
    static QTemporaryDir dir;
    const QString picture = dir.filePath("p.png");
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    image.save(picture);
    const QDateTime t = someTime();
    // Two items, so the card's content is expected to end in "（2条）": the menu hands on this
    // summary, not the JSON it was built from.
    const QString chain = R"({"title":"周五聚餐","items":["小王 +1","小李"]})";
    QTest::newRow("text") << bubbles::text("k", true, t, "你好") << true << MessageKind::Text
                          << "你好";
    QTest::newRow("lone emoji") << bubbles::text("k", false, t, "[笑]", "小王") << true
                                << MessageKind::Text << "[笑]";
    QTest::newRow("picture") << bubbles::localImage("k", true, t, picture) << true
                             << MessageKind::Image << picture;
    // No menu is expected while a picture has not arrived, nor for a call record. Their content
    // column is never compared, as the test returns early.
    QTest::newRow("picture still loading")
        << bubbles::remoteImage("k", false, t, "http://127.0.0.1:9/none.png", "小王") << false
        << MessageKind::Image << "";
    QTest::newRow("voice") << bubbles::voice("k", false, t, "/tmp/none.aac", 3) << true
                           << MessageKind::Audio << "/tmp/none.aac";
    QTest::newRow("call record") << bubbles::callRecord("k", true, t, false, 1, 65) << false
                                 << MessageKind::Call << "";
    QTest::newRow("chain card") << bubbles::chain("k", false, t, chain, "小王") << true
                                << MessageKind::Chain << "[接龙] 周五聚餐（2条）";
    QTest::newRow("check-in card") << bubbles::checkin("k", true, t, R"({"date":"2026-03-12"})")
                                   << true << MessageKind::Checkin << "[打卡]";
}

// Every kind's menu is the entries its type and content call for, and an entry hands them on.
void TestBubbleMenu::rightClickOnEachKind()
{
    QFETCH(BubbleSpec, rowSpec);
    QFETCH(bool, menu);
    QFETCH(MessageKind, kind);
    QFETCH(QString, content);
    MessageDisplayWidget view;
    view.append(rowSpec);
    QSignalSpy spy(&view, &MessageDisplayWidget::messageAction);
    QStringList shown;
    // Inside the lambda `menu` is the open QMenu; outside it is the row's flag saying whether one
    // should appear.
    const bool opened = openMenu(view, [&](QMenu *menu) {
        shown = testsupport::menuEntryTexts(menu);
        // Drops the empty texts, which separators would leave in the list, to match `expected`,
        // where separators are skipped.
        shown.removeAll(QString());
        // "删除" is used because each kind that has a menu offers it.
        choose(menu, "删除");
    });
    QCOMPARE(opened, menu);
    if (!menu)
        return;
    QStringList expected;
    // The expectation comes from bubblemenu::entries() itself, whose results entries() checks
    // against literal menus. This test adds that the view passes it the right kind, ownership, id
    // and content.
    for (const auto &entry : bubblemenu::entries(kind, rowSpec.isSelf, "k", content)) {
        if (!entry.isSeparator())
            expected.append(entry.text);
    }
    QCOMPARE(shown, expected);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("delete"));
    QCOMPARE(spy.at(0).at(2).toString(), content);
    QCOMPARE(spy.at(0).at(4).value<MessageKind>(), kind);
}

// "撤回" is offered on an own message the service accepted, never on one that failed or still
// waits for its answer, nor on a peer's.
void TestBubbleMenu::recallOnlyOnceAccepted_data()
{
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("offered");
    QTest::newRow("own, accepted") << true << false << false << true;
    QTest::newRow("own, failed") << true << true << false << false;
    QTest::newRow("own, waiting for the answer") << true << false << true << false;
    QTest::newRow("a peer's") << false << false << false << false;
}

void TestBubbleMenu::recallOnlyOnceAccepted()
{
    QFETCH(bool, isSelf);
    QFETCH(bool, failed);
    QFETCH(bool, pending);
    QFETCH(bool, offered);
    // entries() takes no delivery state, so the rule can only be tested through a view showing a
    // bubble with these flags. Both flags are set before append(), which hands the bubble over.
    BubbleSpec rowSpec = bubbles::text("m-9", isSelf, someTime(), "明天见", "小王");
    rowSpec.failed = failed;
    rowSpec.pending = pending;
    MessageDisplayWidget view;
    view.append(rowSpec);
    QStringList shown;
    QVERIFY(openMenu(view, [&](QMenu *menu) {
        shown = testsupport::menuEntryTexts(menu);
        menu->close();
    }));
    QCOMPARE(shown.contains(QStringLiteral("撤回")), offered);
    // Shows that the menu was really read: an empty list would also satisfy the rows that expect
    // no "撤回".
    QVERIFY(shown.contains(QStringLiteral("删除")));
}

// The mark's tooltip says why a file failed when its size is the reason.
void TestBubbleMenu::markToolTips_data()
{
    QTest::addColumn<BubbleSpec>("rowSpec");
    QTest::addColumn<QString>("tip");
    // 20971520 bytes. The limit itself is still allowed, so limit gives the general failure text
    // and limit + 1 the one about size.
    const qint64 limit = 20 * 1024 * 1024;
    const auto file = [](qint64 size, bool failed) {
        BubbleSpec rowSpec = bubbles::text("f", true, someTime(), "a.zip", QString());
        rowSpec.kind = BubbleSpec::Kind::File;
        rowSpec.fileSize = size;
        rowSpec.failed = failed;
        // A file in this table is either waiting or failed. The "waiting" row is over the limit
        // and still reads "发送中", so size matters only after a failure.
        rowSpec.pending = !failed;
        return rowSpec;
    };
    BubbleSpec failedText = bubbles::text("t", true, someTime(), "x", QString());
    failedText.failed = true;
    QTest::newRow("waiting") << file(limit + 1, false) << "发送中";
    QTest::newRow("a text failed") << failedText << "发送失败";
    QTest::newRow("a file at the limit failed") << file(limit, true) << "发送失败";
    QTest::newRow("a file over the limit failed")
        << file(limit + 1, true) << "文件超过20MB，无法发送";
    // -1 stands for a size that is not known and must not be taken for one over the limit.
    QTest::newRow("a file of unknown size failed") << file(-1, true) << "发送失败";
}

void TestBubbleMenu::markToolTips()
{
    QFETCH(BubbleSpec, rowSpec);
    QTEST(bubblemenu::markToolTip(rowSpec), "tip");
}

void TestBubbleMenu::styleSheetKeepsItsLayout()
{
    const QString sheet = bubblemenu::styleSheet();
    // Counts every character, indentation and line breaks included. Any edit to the sheet that
    // changes its length must change this number too; the two checks below pin the whitespace at
    // both ends.
    QCOMPARE(sheet.size(), 410);
    QVERIFY(sheet.startsWith("\n            QMenu { background-color: #1a1d26;"));
    QVERIFY(sheet.endsWith("margin: 4px 8px; }\n        "));
}

// The moc file included below is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code would be missing at link time.
NUVARIN_TEST_MAIN(TestBubbleMenu)
#include "tst_bubblemenu.moc"
