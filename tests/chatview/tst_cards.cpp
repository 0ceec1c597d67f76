/*
 * Feeds JSON for chain and check-in cards first to the functions in the cards namespace and then,
 * as messages, to a MessageDisplayWidget. Each data row starts with a new, visible and empty view.
 * A card's lines are read from the model, its place from messageGeometry and its look from a grab
 * of the viewport. Mouse events are aimed at points computed from that same geometry, so the tests
 * that scan or click near a card's lower edge first wait until its row lies inside the viewport.
 */
#include "support/Bubbles.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include "app/Startup.h"
#include "chatview/CardRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "support/TranscriptProbe.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

namespace bubbles = testsupport::bubbles;

// Chain and check-in cards: what they read from their JSON, how they look, where a click goes.
class TestCards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chainReadsTitleAndItems_data();
    void chainReadsTitleAndItems();
    void checkinSubtitle_data();
    void checkinSubtitle();
    void chainCardShowsItemsAndDivider_data();
    void chainCardShowsItemsAndDivider();
    void longTitleIsCut();
    void checkinCardShowsDateAndNote_data();
    void checkinCardShowsDateAndNote();
    void cardRowFollowsTheBubbleRow_data();
    void cardRowFollowsTheBubbleRow();
    void leftClickEmits_data();
    void leftClickEmits();
    void rightClickOpensTheMenuWithoutSaveOrCopy_data();
    void rightClickOpensTheMenuWithoutSaveOrCopy();
    void screenshot();

private:
    // In viewport coordinates, so its points serve both for mouse events and for looking up pixels
    // in shot().
    QRect cardOf(const QString &msgId) const { return view->messageGeometry(msgId).bubble; }
    QStringList labelTexts(const QString &msgId) const;
    // Paints the viewport anew at each call, so it must be taken after the messages are appended
    // and laid out. Card coordinates index its pixels directly, which holds at a device pixel
    // ratio of 1.
    QImage shot() const { return view->viewport()->grab().toImage(); }

    // Owned here, without a parent: made by init, deleted by cleanup.
    MessageDisplayWidget *view = nullptr;
};

namespace {

// The numbers "1." to "3." belong to the item strings; the parser and the card hand them on as
// they stand.
const QString kChain = QStringLiteral(
    R"({"type":"chain","title":"周五聚餐","items":["1. 小王 +1","2. 小李","3. 阿强 带饮料"]})");
const QString kCheckin = QStringLiteral(R"({"type":"checkin","date":"2025-03-07","note":"早起"})");

// A fixed moment; tests that need several rows in order add seconds to it.
QDateTime someTime()
{
    return QDateTime(QDate(2026, 3, 12), QTime(10, 0));
}

} // namespace

// Runs once before init makes the first view, so the text widths of every test are measured under
// the same font setup.
void TestCards::initTestCase()
{
    startup::mapWindowsFonts();
}

void TestCards::init()
{
    view = new MessageDisplayWidget;
    view->resize(560, 640);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TestCards::cleanup()
{
    delete view;
    view = nullptr;
}

// The card's lines from top to bottom: the chain's title and items, the check-in's title and
// subtitle.
QStringList TestCards::labelTexts(const QString &msgId) const
{
    // Turns the id into a row and asks the model for that row's lines. They arrive already cut to
    // the card's width, which longTitleIsCut relies on.
    return view->model()
        ->data(view->model()->index(view->rowOfMessage(msgId)), TranscriptModel::CardLinesRole)
        .toStringList();
}

// Covers the fallbacks as well as the plain case. An empty title, broken JSON and JSON that is no
// object all give the title 接龙, and the last two give no items. The summary counts the items, so
// an empty list reads （0条）.
void TestCards::chainReadsTitleAndItems_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("summary");

    QTest::newRow("three items") << kChain << "周五聚餐"
                                 << QStringList{"1. 小王 +1", "2. 小李", "3. 阿强 带饮料"}
                                 << "[接龙] 周五聚餐（3条）";
    QTest::newRow("no items") << R"({"title":"报名","items":[]})"
                              << "报名" << QStringList() << "[接龙] 报名（0条）";
    QTest::newRow("empty title") << R"({"title":"","items":["a"]})"
                                 << "接龙" << QStringList{"a"} << "[接龙] 接龙（1条）";
    QTest::newRow("malformed") << "{not json"
                               << "接龙" << QStringList() << "[接龙] 接龙（0条）";
    QTest::newRow("not an object") << R"(["x"])"
                                   << "接龙" << QStringList() << "[接龙] 接龙（0条）";
    // An element that is no string stays in the list as an empty string, so the count is kept:
    // "a", 3, null and {} make four items and （4条）.
    QTest::newRow("elements that are no strings")
        << R"({"title":"t","items":["a",3,null,{}]})"
        << "t" << QStringList{"a", "", "", ""} << "[接龙] t（4条）";
}

void TestCards::chainReadsTitleAndItems()
{
    QFETCH(QString, json);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    QFETCH(QString, summary);
    const cards::Chain chain = cards::chainOf(json);
    QCOMPARE(chain.title, title);
    QCOMPARE(chain.items, items);
    // The summary is built from the parsed chain, so it carries the replaced title and not the one
    // in the JSON.
    QCOMPARE(cards::chainSummary(chain), summary);
}

// Date and note are joined by " · ". An empty note and a missing one both leave out the separator
// too, and JSON that cannot be read gives an empty subtitle.
void TestCards::checkinSubtitle_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("without note") << R"({"date":"2025-03-07","note":""})"
                                  << "2025-03-07";
    QTest::newRow("with note") << kCheckin << "2025-03-07 · 早起";
    QTest::newRow("note missing") << R"({"date":"2025-03-07"})"
                                  << "2025-03-07";
    QTest::newRow("malformed") << "]]"
                               << "";
}

void TestCards::checkinSubtitle()
{
    QFETCH(QString, json);
    QFETCH(QString, subtitle);
    QCOMPARE(cards::checkinSubtitle(cards::checkinOf(json)), subtitle);
}

// The divider belongs to the items: a chain without any, or one whose JSON cannot be read, shows
// its title line alone and no divider. The hint is expected in all three rows.
void TestCards::chainCardShowsItemsAndDivider_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("divider");
    QTest::newRow("three items") << kChain
                                 << QStringList{"周五聚餐", "1. 小王 +1", "2. 小李",
                                                "3. 阿强 带饮料"}
                                 << true;
    QTest::newRow("no items") << R"({"title":"周五聚餐","items":[]})"
                              << QStringList{"周五聚餐"} << false;
    QTest::newRow("malformed") << "oops" << QStringList{"接龙"} << false;
}

void TestCards::chainCardShowsItemsAndDivider()
{
    QFETCH(QString, json);
    QFETCH(QStringList, texts);
    QFETCH(bool, divider);
    view->append(bubbles::chain("c1", false, someTime(), json, "小王"));
    // The scans below go down to the card's lower edge, and pixelColor gives no valid colour
    // outside the image.
    TRY_VERIFY(view->messageRect("c1").bottom() < view->viewport()->height());
    const QRect card = cardOf("c1");
    QCOMPARE(labelTexts("c1"), texts);
    QCOMPARE(card.width(), cards::kChainWidth);
    // The divider is a light grey line across the card, between the items and the hint; the
    // hint "点击接龙" is drawn in its grey below.
    const QImage picture = shot();
    // A line counts as the divider when the pixels 14 px in from both edges have the same light
    // grey. The limits leave out the white tile, whose lightness is 255, and anything dark such as
    // text. Starting and ending 4 px inside the card keeps its frame out of the search.
    bool hasDivider = false;
    for (int y = card.top() + 4; y < card.bottom() - 4; ++y) {
        const QColor left = picture.pixelColor(card.left() + 14, y);
        const QColor right = picture.pixelColor(card.right() - 14, y);
        hasDivider |= left == right && left.lightness() > 220 && left.lightness() < 245;
    }
    QCOMPARE(hasDivider, divider);
    // Searches a strip of 48 columns just above the lower edge. The divider's lightness is above
    // 220, so with a limit of 200 it cannot be taken for the hint.
    bool hint = false;
    for (int y = card.bottom() - 18; y < card.bottom() - 4; ++y) {
        for (int x = card.left() + 12; x < card.left() + 60; ++x)
            hint |= picture.pixelColor(x, y).lightness() < 200;
    }
    QVERIFY(hint);
}

// Title and item have limits of their own, and both texts are far too long for them. Each must end
// in the ellipsis U+2026 and still fit its limit with the ellipsis included.
void TestCards::longTitleIsCut()
{
    const QString title = QString(40, QChar(0x957F)); // 40 × 长
    const QString item = QStringLiteral("x").repeated(200);
    view->append(
        bubbles::chain("c1", true, someTime(),
                       QStringLiteral(R"({"title":"%1","items":["%2"]})").arg(title, item)));
    const QStringList texts = labelTexts("c1");
    const QFontMetrics fresh = QLabel().fontMetrics();
    QVERIFY(texts.at(0).endsWith(QChar(0x2026)));
    QVERIFY(fresh.horizontalAdvance(texts.at(0)) <= cards::kChainTitleElide);
    QVERIFY(texts.at(1).endsWith(QChar(0x2026)));
    QVERIFY(fresh.horizontalAdvance(texts.at(1)) <= cards::kChainItemElide);
    // The cut may not take away more than needed either. With a limit of 200, for example, the
    // line would have to be 181 to 200 px wide.
    QVERIFY(fresh.horizontalAdvance(texts.at(1)) > cards::kChainItemElide - 20);
}

// A check-in card has two lines in every case. When the JSON cannot be read, the second is an
// empty string and is not left out.
void TestCards::checkinCardShowsDateAndNote_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("without note") << R"({"date":"2025-03-07","note":""})"
                                  << QStringList{"打卡", "2025-03-07"};
    QTest::newRow("with note") << kCheckin << QStringList{"打卡", "2025-03-07 · 早起"};
    QTest::newRow("malformed") << "{" << QStringList{"打卡", ""};
}

void TestCards::checkinCardShowsDateAndNote()
{
    QFETCH(QString, json);
    QFETCH(QStringList, texts);
    view->append(bubbles::checkin("k1", true, someTime(), json));
    QCOMPARE(labelTexts("k1"), texts);
    // The width is the same constant with and without a note.
    QCOMPARE(cardOf("k1").width(), cards::kCheckinWidth);
}

void TestCards::cardRowFollowsTheBubbleRow_data()
{
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("senderShown");
    QTest::newRow("peer with a name") << false << "小王" << true;
    QTest::newRow("peer without a name") << false << "" << false;
    // The own card is given a name too, to prove that the side hides it and not an empty name.
    QTest::newRow("own") << true << "我自己" << false;
}

// Checks that a card's row is built like a bubble's: name above a peer's card, height from the
// column or the avatar, and the card next to the avatar on its sender's side.
void TestCards::cardRowFollowsTheBubbleRow()
{
    QFETCH(bool, isSelf);
    QFETCH(QString, sender);
    QFETCH(bool, senderShown);
    view->append(bubbles::chain("c1", isSelf, someTime(), kChain, sender));
    view->append(bubbles::checkin("k1", isSelf, someTime().addSecs(10), kCheckin, sender));
    for (const QString id : {"c1", "k1"}) {
        const testsupport::ShownRow row = testsupport::transcriptRow(view, id);
        // Must come before row.row is used, as that is the index handed to the model.
        QVERIFY(row);
        QCOMPARE(view->model()->rowAt(row.row).message.isSelf, isSelf);
        const TranscriptDelegate::Geometry g = view->messageGeometry(id);
        const QRect card = g.bubble;
        // == binds tighter than &&, so the name must match and also be non-empty. Without the
        // second half, a peer without a name would compare "" with "" and count as shown.
        QCOMPARE(testsupport::senderOf(row) == sender && !sender.isEmpty(), senderShown);
        QCOMPARE(!g.sender.isEmpty(), senderShown);
        if (senderShown)
            QCOMPARE(g.sender.width(), card.width());
        // With a name, the column runs from the name's top to the card's bottom. Both edge pixels
        // belong to it, hence the + 1: top 10 and bottom 129 make 120.
        const int column = senderShown ? card.bottom() - g.sender.top() + 1 : card.height();
        const QRect rect = view->messageRect(id);
        QCOMPARE(rect.height(),
                 cards::cardRowHeight(card.height(), isSelf, sender, qMax(column, 32) + 6));
        // The card sits on its sender's side, beside the avatar (20 px column margin, 12 px row
        // margin, 32 px avatar, 8 px spacing).
        const int besideAvatar = 20 + 12 + 32 + 8;
        // right() is the last pixel inside the card, so right() + 1 is where the 72 px for
        // margins, avatar and spacing begin. In a row 560 wide that is 488.
        if (isSelf)
            QCOMPARE(card.right() + 1, rect.width() - besideAvatar);
        else
            QCOMPARE(card.left(), besideAvatar);
    }
    // A name adds 18 px on a peer's card and nothing on the user's own, and 6 px follow below. A
    // card lower than the avatar still gets the avatar's 32 px: max(10, 32) + 6 = 38. The last
    // argument, 20, is smaller than each result and does not change it.
    QCOMPARE(cards::cardRowHeight(100, false, "a", 20), 100 + 18 + 6);
    QCOMPARE(cards::cardRowHeight(100, true, "a", 20), 100 + 6);
    QCOMPARE(cards::cardRowHeight(10, true, "", 20), 32 + 6);
}

void TestCards::leftClickEmits_data()
{
    QTest::addColumn<bool>("onALabel");
    QTest::newRow("on the card") << false;
    QTest::newRow("on a label") << true;
}

// Each card gets a left, a right and a middle click at the same point. Since each signal must have
// come once at the end, the other two buttons emitted nothing.
void TestCards::leftClickEmits()
{
    QFETCH(bool, onALabel);
    view->append(bubbles::chain("c1", false, someTime(), kChain, "小王"));
    view->append(bubbles::checkin("k1", true, someTime(), kCheckin));
    QSignalSpy chains(view, &MessageDisplayWidget::chainCardClicked);
    QSignalSpy checkins(view, &MessageDisplayWidget::checkinCardClicked);

    // k1 is the lower row, so once it lies inside the viewport, c1 above it does not need a check
    // of its own.
    TRY_VERIFY(view->messageRect("k1").bottom() < view->viewport()->height());
    for (const QString id : {"c1", "k1"}) {
        const QRect card = cardOf(id);
        // A corner of the tile, or the middle of its last line of text.
        const QPoint target = onALabel ? QPoint(card.left() + 60, card.bottom() - 16)
                                       : card.topLeft() + QPoint(3, 3);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target);
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, target);
        QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, target);
    }

    QCOMPARE(chains.count(), 1);
    QCOMPARE(chains.first().first().toString(), kChain); // the JSON text exactly as given
    // The check-in hands on its date alone, while the chain hands on its whole JSON.
    QCOMPARE(checkins.count(), 1);
    QCOMPARE(checkins.first().first().toString(), QStringLiteral("2025-03-07"));
}

// The entries are written as one string, joined by "|" with "-" for a separator. 撤回 appears on the
// user's own cards only, and both kinds of card offer the same menu.
void TestCards::rightClickOpensTheMenuWithoutSaveOrCopy_data()
{
    QTest::addColumn<bool>("chain");
    QTest::addColumn<bool>("isSelf");
    QTest::addColumn<QString>("entries");
    QTest::newRow("own chain") << true << true << "回复|存备忘录|多选|-|撤回|删除";
    QTest::newRow("peer's chain") << true << false << "回复|存备忘录|多选|-|删除";
    QTest::newRow("own check-in") << false << true << "回复|存备忘录|多选|-|撤回|删除";
    QTest::newRow("peer's check-in") << false << false << "回复|存备忘录|多选|-|删除";
}

// Opens the menu with a right click, reads its entries, chooses 回复 and checks the messageAction
// that follows. The click signals are watched as well, since a right click may not count as a
// click on the card.
void TestCards::rightClickOpensTheMenuWithoutSaveOrCopy()
{
    QFETCH(bool, chain);
    QFETCH(bool, isSelf);
    QFETCH(QString, entries);
    if (chain)
        view->append(bubbles::chain("m1", isSelf, someTime(), kChain, "小王"));
    else
        view->append(bubbles::checkin("m1", isSelf, someTime(), kCheckin, "小王"));
    QSignalSpy actions(view, &MessageDisplayWidget::messageAction);
    QSignalSpy chains(view, &MessageDisplayWidget::chainCardClicked);
    QSignalSpy checkins(view, &MessageDisplayWidget::checkinCardClicked);

    QString shown;
    // Queued before the right click because the handler needs the open menu: it runs from the
    // event loop while the popup is active, and it also closes the popup.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList texts;
        // Separators are recorded too, so their place in the menu is compared along with the
        // texts.
        for (QAction *action : menu->actions())
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        shown = texts.join('|');
        // Choose 回复: the card hands on its summary as the content.
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("回复"))
                menu->setActiveAction(action);
        }
        // Return triggers the active entry and closes the menu; the checks after the right click
        // depend on both.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    TRY_VERIFY(view->messageRect("m1").bottom() < view->viewport()->height());
    testsupport::rightClickBubble(view, "m1");

    QCOMPARE(shown, entries);
    // Of the signal's arguments, 0 names the action, 2 is the content and 4 the kind of message. A
    // chain's content is its summary with the count, a check-in's just [打卡] without the date.
    QCOMPARE(actions.count(), 1);
    QCOMPARE(actions.first().at(0).toString(), QStringLiteral("reply"));
    QCOMPARE(actions.first().at(2).toString(),
             chain ? QStringLiteral("[接龙] 周五聚餐（3条）") : QStringLiteral("[打卡]"));
    QCOMPARE(actions.first().at(4).value<MessageKind>(),
             chain ? MessageKind::Chain : MessageKind::Checkin);
    QCOMPARE(chains.count() + checkins.count(), 0);
}

void TestCards::screenshot()
{
    view->append(bubbles::text("t1", false, someTime(), "周五聚餐的接龙发起了，大家报名", "小王"));
    view->append(bubbles::chain("c1", false, someTime().addSecs(5), kChain, "小王"));
    view->append(
        bubbles::chain("c2", true, someTime().addSecs(9), R"({"title":"羽毛球","items":[]})"));
    view->append(bubbles::checkin("k1", true, someTime().addSecs(20), kCheckin));
    view->append(bubbles::checkin("k2", false, someTime().addSecs(30),
                                  R"({"date":"2025-03-08","note":""})", "小李"));
    view->append(bubblespec::tip("小李 撤回了一条消息", someTime().addSecs(40)));
    QScrollBar *bar = view->verticalScrollBar();
    QVERIFY(testsupport::scrollSettled(view));
    // The rows are sampled where they come to rest, so the view must have reached its end before
    // the shot.
    TRY_COMPARE(bar->value(), bar->maximum());

    const QImage shot = testsupport::saveScreenshot(view, "chatview_cards");
    QVERIFY(!shot.isNull());
    const auto at = [&](const QPoint &point) {
        return testsupport::colorAt(shot, view, view->viewport(), point.x(), point.y());
    };
    // 4 px below the top edge there is no text yet, so the point shows the bare tile, white on
    // both sides and for both kinds of card.
    for (const QString id : {"c1", "c2", "k1", "k2"}) {
        const QRect card = cardOf(id);
        QCOMPARE(at(QPoint(card.center().x(), card.top() + 4)), QColor("#ffffff"));
    }
    // The title's dark text is drawn on the white tile, below it the items.
    const QRect chain = cardOf("c1");
    // Looks for one dark pixel where the title stands. Both loop conditions test the flag, so the
    // search ends at the first hit.
    bool dark = false;
    for (int x = chain.left() + 36; x < chain.left() + 100 && !dark; ++x) {
        for (int y = chain.top() + 10; y < chain.top() + 28 && !dark; ++y)
            dark = at(QPoint(x, y)).lightness() < 80;
    }
    QVERIFY(dark);
    // Nothing inside a card carries the tile's frame: the inner left edge is white.
    QCOMPARE(at(QPoint(chain.right() - 13, chain.bottom() - 10)), QColor("#ffffff"));
}

NUVARIN_TEST_MAIN(TestCards)
#include "tst_cards.moc"
