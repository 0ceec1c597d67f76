/*
 * Drives a real, shown MessageDisplayWidget with mouse, keyboard, menu and clipboard, and compares
 * what comes out with the rows in its model. init() builds a fresh view for each test and
 * cleanup() deletes it, so no rows or selection carry over. A test appends rows, calls
 * showAtBottom() to let the scrolling come to rest, and only then reads geometry, because the
 * positions are in viewport coordinates and move with the scroll bar. The clipboard is shared by
 * the whole process, so it is cleared before a copy is checked.
 */
#include "support/Bubbles.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/ImageBubble.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptLimits.h"
#include "chatview/TranscriptModel.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

namespace bubbles = testsupport::bubbles;

// The painted transcript as a person uses it: selecting and copying text, what a peer's text can
// and cannot do (markup stays text, long messages are cut where they are drawn), and pictures
// fitted to their bubble.
class TestTranscriptView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dragSelectsAndCopiesText();
    void selectionGoesWithItsRow();
    void peerTextIsPlainEverywhere_data();
    void peerTextIsPlainEverywhere();
    void longTextIsCutWhereDrawnAndCopiedWhole();
    void longCardShowsFiftyItemsAndTheRest();
    void capsKeepSurrogatePairs();
    void pictureIsFittedOnce_data();
    void pictureIsFittedOnce();

private:
    void showAtBottom();
    QTextEdit *selectionArea() const
    {
        // Looked up by object name at every call, since the view creates and removes this editor
        // itself. Null means that no text is selectable at the moment, and a pointer kept from an
        // earlier call may be stale.
        return view->findChild<QTextEdit *>(QStringLiteral("textSelection"));
    }
    // Opens the row's menu and chooses the entry.
    bool chooseFromMenu(const QString &msgId, const QString &entry);

    MessageDisplayWidget *view = nullptr;
    // A fixed time keeps the rows independent of the clock; tests that need an order add seconds
    // to it.
    const QDateTime time = QDateTime(QDate(2026, 3, 12), QTime(9, 0));
};

void TestTranscriptView::init()
{
    view = new MessageDisplayWidget;
    view->resize(640, 600);
    view->show();
    // The tests send mouse events and grab pixels, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestTranscriptView::cleanup()
{
    delete view;
    view = nullptr;
}

void TestTranscriptView::showAtBottom()
{
    QScrollBar *bar = view->verticalScrollBar();
    QVERIFY(testsupport::scrollSettled(view));
    // The rows under test are the last ones, so the bottom is where they can be clicked and
    // grabbed.
    TRY_COMPARE(bar->value(), bar->maximum());
}

bool TestTranscriptView::chooseFromMenu(const QString &msgId, const QString &entry)
{
    bool chosen = false;
    // Queued before the right click, because the menu has to be answered while that call is still
    // running. The lambda holds references to locals of this function, and its result is returned
    // right after the click, so it must have run by then.
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *action : menu->actions()) {
                if (action->text() == entry) {
                    menu->setActiveAction(action);
                    chosen = true;
                }
            }
            // Return triggers the entry made active above. Without a match, Escape closes the
            // menu, so that it does not stay open, and the caller gets false.
            QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
        }
    });
    testsupport::rightClickBubble(view, msgId);
    return chosen;
}

void TestTranscriptView::dragSelectsAndCopiesText()
{
    view->append(bubbles::text("t", false, time, "hello world 你好", "小王"));
    showAtBottom();
    // Appending a row creates no editor; it takes a press on the text.
    QVERIFY(!selectionArea());
    const QRect text = view->messageGeometry("t").text;
    // The press on the text makes it selectable where it is drawn; the drag selects.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(text.left() + 1, text.center().y()));
    QTextEdit *area = selectionArea();
    QVERIFY(area);
    // The editor lies exactly over the painted text, so the letters under the mouse are the ones
    // being selected.
    QCOMPARE(area->geometry(), text);
    QCOMPARE(area->toPlainText(), QStringLiteral("hello world 你好"));
    // The drag goes on where it started, the button held, and the area follows it.
    const int helloEnd = QFontMetrics(area->document()->defaultFont()).horizontalAdvance("hello");
    // The end point is measured with the editor's own font, so it falls on the border between
    // "hello" and the space whatever font the machine has.
    const QPoint end(text.left() + helloEnd, text.center().y());
    QWidget *viewport = view->viewport();
    // A move has no button of its own, hence NoButton, while the held left button is given as the
    // state. The event goes to the viewport, which received the press, and not to the editor that
    // appeared under the mouse.
    QMouseEvent drag(QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drag);
    // For the release the two swap: the left button is the cause, and no button is held any more.
    QMouseEvent release(QEvent::MouseButtonRelease, end, viewport->mapToGlobal(end),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &release);
    QCOMPARE(area->textCursor().selectedText(), QStringLiteral("hello"));
    // Emptied first, so that text from an earlier copy cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
    // The whole text, by keyboard.
    QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello world 你好"));
    // Typing changes nothing: the text stays the message's.
    QTest::keyClicks(area, "x");
    QCOMPARE(area->toPlainText(), QStringLiteral("hello world 你好"));
}

void TestTranscriptView::selectionGoesWithItsRow()
{
    // Thirty rows make the transcript longer than the 600 px view, so there is something to
    // scroll. Odd numbers are the user's own messages, even ones the peer's.
    for (int i = 0; i < 30; ++i)
        view->append(bubbles::text(QStringLiteral("m%1").arg(i), i % 2, time.addSecs(i), "第几条", "小王"));
    showAtBottom();
    const QRect text = view->messageGeometry("m29").text;
    // A plain click, without any drag, is enough to bring up the editor.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, text.center());
    QVERIFY(selectionArea());
    // It moves with its row when the transcript scrolls.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() - 50);
    QCOMPARE(selectionArea()->geometry(), view->messageGeometry("m29").text);
    // A press elsewhere ends it, as does the row going away.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Checked repeatedly for a while, since the editor may go only on a later turn of the event
    // loop.
    TRY_VERIFY(!selectionArea());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->messageGeometry("m28").text.center());
    QVERIFY(selectionArea());
    // Removing the row that owns the editor has to take the editor with it, or it would float over
    // another message.
    view->removeMessage("m28");
    TRY_VERIFY(!selectionArea());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->messageGeometry("m27").text.center());
    QVERIFY(selectionArea());
    // Clearing everything is a separate path from removing one row and is checked with a new
    // selection.
    view->clearMessages();
    TRY_VERIFY(!selectionArea());
}

void TestTranscriptView::peerTextIsPlainEverywhere_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("reply quote's name") << "quoteName";
    QTest::newRow("reply quote's text") << "quoteText";
    QTest::newRow("team sender's name") << "sender";
    QTest::newRow("chain title") << "chainTitle";
    QTest::newRow("chain item") << "chainItem";
    QTest::newRow("check-in note") << "checkin";
    QTest::newRow("text bubble") << "text";
}

// A picture tag from a peer shows as its characters; the file it names is never drawn.
void TestTranscriptView::peerTextIsPlainEverywhere()
{
    QFETCH(QString, place);
    QTemporaryDir dir;
    QImage red(64, 64, QImage::Format_RGB32);
    // The file has to exist and be a valid picture. With a missing file nothing red could appear,
    // and the pixel check below would prove nothing.
    red.fill(QColor(255, 0, 0));
    QVERIFY(red.save(dir.filePath("red.png")));
    const QString markup = QStringLiteral("<img src='file://%1'><b>粗</b>").arg(dir.filePath("red.png"));

    BubbleSpec row;
    if (place == "quoteName" || place == "quoteText") {
        // Only the field under test carries the markup and the other one holds ordinary text, so a
        // failure points at one place.
        const QJsonObject reply{{"msgId", "q"},
                                {"from", place == "quoteName" ? markup : "小王"},
                                {"content", place == "quoteText" ? markup : "原文"}};
        row = bubbles::text("m", false, time, "回复", "小王", reply);
    } else if (place == "sender") {
        row = bubbles::text("m", false, time, "大家好", markup);
    } else if (place == "chainTitle" || place == "chainItem") {
        QJsonObject chain{{"title", place == "chainTitle" ? markup : "接龙"},
                          {"items", QJsonArray{place == "chainItem" ? markup : "1. 我"}}};
        row = bubbles::chain("m", false, time, QJsonDocument(chain).toJson(), "小王");
    } else if (place == "checkin") {
        QJsonObject checkin{{"date", "2026-03-12"}, {"note", markup}};
        row = bubbles::checkin("m", false, time, QJsonDocument(checkin).toJson(), "小王");
    } else {
        row = bubbles::text("m", false, time, markup, "小王");
    }
    view->append(row);
    showAtBottom();
    // The markup's characters are what the row shows (elided where the place is narrow).
    const QString shown = testsupport::shownText(testsupport::transcriptRow(view, "m"));
    QVERIFY2(shown.contains(QStringLiteral("<img")), qPrintable(shown));
    // A bubble has room to wrap, so its document must hold the markup in full, while the narrow
    // places may cut it after "<img".
    if (place == "text")
        QVERIFY(view->messageDocument("m")->toPlainText().contains(markup));
    // No red picture anywhere in the row.
    const QImage shot = view->viewport()->grab().toImage();
    const QRect rect = view->messageRect("m");
    // The row may begin above the viewport or end below it, so the loop is held to the lines that
    // the grabbed image has.
    for (int y = qMax(0, rect.top()); y <= rect.bottom() && y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            QVERIFY(shot.pixelColor(x, y) != QColor(255, 0, 0));
    }
}

void TestTranscriptView::longTextIsCutWhereDrawnAndCopiedWhole()
{
    // 1,048,576 letters plus END make 1,048,579 characters, and the ending lies far behind the
    // point where drawing stops.
    const QString huge = QString(1024 * 1024, QLatin1Char('a')) + QStringLiteral("END");
    const QString longName = QString(100, QChar(0x540D));
    view->append(bubbles::text("big", false, time, huge, longName));
    showAtBottom();
    const TranscriptRow &row = view->model()->rowAt(view->rowOfMessage("big"));
    // The ellipsis counts towards the limit: the size is exactly kMaxTextChars with the ellipsis
    // as the last character, so one character less of the message is shown.
    QCOMPARE(row.shownText.size(), transcriptlimits::kMaxTextChars);
    QVERIFY(row.shownText.endsWith(QChar(0x2026)));
    // The name follows the same rule with its own, smaller limit, which the 100 characters given
    // here exceed.
    QCOMPARE(row.shownSender.size(), transcriptlimits::kMaxNameChars);
    QVERIFY(row.shownSender.endsWith(QChar(0x2026)));
    QCOMPARE(row.message.text, huge); // kept as received
    // The menu's copy hands on the whole message.
    QGuiApplication::clipboard()->clear();
    QVERIFY(chooseFromMenu("big", "复制"));
    // This length can only come from the stored message, since the drawn text ends at the limit.
    QCOMPARE(QGuiApplication::clipboard()->text().size(), huge.size());
}

void TestTranscriptView::longCardShowsFiftyItemsAndTheRest()
{
    QJsonArray items;
    for (int i = 0; i < 20000; ++i)
        items.append(QStringLiteral("%1. 报名").arg(i + 1));
    const QJsonObject chain{{"title", QString(80, QChar(0x957F))}, {"items", items}};
    // Kept as a string, because the click at the end has to return these very characters and not
    // JSON written anew.
    const QString json = QJsonDocument(chain).toJson(QJsonDocument::Compact);
    view->append(bubbles::chain("card", false, time, json, "小王"));
    showAtBottom();
    const QStringList lines = testsupport::transcriptRow(view, "card").view->model()
                                  ->rowAt(view->rowOfMessage("card")).cardLines;
    // One line for the title, one for each shown item and one for the rest.
    QCOMPARE(lines.size(), 1 + transcriptlimits::kMaxCardItems + 1);
    QCOMPARE(lines.at(1), QStringLiteral("1. 报名"));
    // The title takes index 0, so item n stands at index n. The last line counts what is left out:
    // 20000 - 50 = 19950.
    QCOMPARE(lines.at(50), QStringLiteral("50. 报名"));
    QCOMPARE(lines.last(), QStringLiteral("等 19950 项"));
    // The bound shows that the height follows the 52 lines drawn and not the 20,000 items
    // received.
    QVERIFY(view->messageRect("card").height() < 1400);
    // A click hands on the chain exactly as received.
    QSignalSpy clicked(view, &MessageDisplayWidget::chainCardClicked);
    // The card can be taller than the view, so it is scrolled to its top before the click.
    view->verticalScrollBar()->setValue(0);
    testsupport::clickBubble(view, "card");
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toString(), json);
}

void TestTranscriptView::capsKeepSurrogatePairs()
{
    // Each of these emoji takes two QChars, a high and a low surrogate, so the string is 200 long
    // and a cut at an odd position would split a pair.
    const QString smiles = QString::fromUtf8("😀").repeated(100);
    const QString cut = transcriptlimits::cappedName(smiles);
    // At most the limit, not exactly: keeping a pair whole can leave the result one QChar shorter.
    QVERIFY(cut.size() <= transcriptlimits::kMaxNameChars);
    QVERIFY(cut.endsWith(QChar(0x2026)));
    // The character before the ellipsis must not be a high surrogate, which would be half an emoji
    // with its other half cut off.
    QVERIFY(!cut.at(cut.size() - 2).isHighSurrogate());
    // Input within the limit comes back unchanged, without an ellipsis or an extra line.
    QCOMPARE(transcriptlimits::cappedName("短"), QStringLiteral("短"));
    QCOMPARE(transcriptlimits::cappedItems({"a", "b"}), QStringList({"a", "b"}));
}

void TestTranscriptView::pictureIsFittedOnce_data()
{
    QTest::addColumn<QSize>("original");
    QTest::addColumn<QSize>("image");
    // The longer side becomes 200 and the other keeps the proportion, rounded down: 20 × 200 / 30
    // = 133.3 gives 133, and 3 × 200 / 7 = 85.7 gives 85. Small pictures are enlarged and large
    // ones reduced by the same rule.
    QTest::newRow("30 × 20") << QSize(30, 20) << QSize(200, 133);
    QTest::newRow("7 × 3") << QSize(7, 3) << QSize(200, 85);
    QTest::newRow("20 × 30") << QSize(20, 30) << QSize(133, 200);
    QTest::newRow("1000 × 500") << QSize(1000, 500) << QSize(200, 100);
    QTest::newRow("square") << QSize(50, 50) << QSize(200, 200);
}

void TestTranscriptView::pictureIsFittedOnce()
{
    QFETCH(QSize, original);
    QFETCH(QSize, image);
    QPixmap picture(original);
    picture.fill(Qt::red);
    // Compared in device-independent pixels, so the expected sizes hold on high-density screens
    // too.
    QCOMPARE(imagebubble::scaledImage(picture).deviceIndependentSize().toSize(), image);
    view->append(bubbles::localImage("p", true, time, "/tmp/p.png"), picture);
    showAtBottom();
    // Four pixels of margin on each side add 8 both ways: 200 × 133 becomes a bubble of 208 × 141.
    QCOMPARE(view->messageGeometry("p").bubble.size(), image + QSize(8, 8));
    // The picture fills its frame to the last pixel inside the 4 px margin.
    const QImage framed = view->model()->rowAt(view->rowOfMessage("p")).picture.toImage();
    const qreal ratio = framed.devicePixelRatio();
    // For 200 × 133 the last picture pixel is (203, 136). The point is multiplied by the ratio
    // because pixelColor() counts physical pixels.
    QCOMPARE(framed.pixelColor(QPoint(4 + image.width() - 1, 4 + image.height() - 1) * ratio),
             QColor(Qt::red));
    // One step further right, at x = 204 in that example, the margin begins and must not be red.
    QVERIFY(framed.pixelColor(QPoint(4 + image.width(), 4 + image.height() / 2) * ratio) !=
            QColor(Qt::red));
}

NUVARIN_TEST_MAIN(TestTranscriptView)
#include "tst_transcriptview.moc"
