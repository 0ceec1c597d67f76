// The AI partners and the AI text assistant reached as a user reaches them in a signed-in window:
// the Discover tiles "聊聊", "测测" and "咨询" open the partner page, a card shows the partner on
// the detail page, whose buttons open the partner's chat or call it; the page's "AI文字助手"
// rewrites a text and hands it to the chat input. Screenshots of both pages are kept.
#include "ai/AiPartnerCardDelegate.h"
#include "ai/AiPartnerPage.h"
#include "ai/AiTextAssistantPage.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/BubbleSpec.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/MessageKind.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/FriendDetailPage.h"
#include "support/LoginDialogFixture.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

using namespace testsupport;

namespace {

// initTestCase gives this one value to both the fake back end and the service, so the two agree.
const QString kKey = QStringLiteral("5d6e7f80-9a1b-4c2d-8e3f-4a5b6c7d8e9f");
// An address on this machine where no server is expected, so loading the icon fails without
// leaving the computer and the pages have to do with the letter and colour of the avatar.
const QString kUnreachableIcon = QStringLiteral("http://127.0.0.1:1/partner.png");

QJsonObject partner(const QString &accid, const QString &name, const QString &type,
                    const QString &tags, const QString &sign)
{
    return {{"accid", accid}, {"nickName", name}, {"userType", type},
            {"tags", tags},   {"sign", sign},     {"icon", kUnreachableIcon}};
}

// A message from the partner in its own chat: session and sender are the same account. The number
// gives both the id and the age, one minute per step, so a higher n is newer; 26 becomes "pm-26",
// 1560 seconds after the base time. The kind is decided from type and content, not set by hand.
MessageInfo stored(const QString &accid, int n, const QString &type, const QString &content)
{
    MessageInfo m;
    m.msgId = QStringLiteral("pm-%1").arg(n);
    m.sessionId = accid;
    m.senderId = accid;
    m.content = content;
    m.kind = messagekind::decide(type, content);
    m.time = QDateTime::fromSecsSinceEpoch(1765000000 + n * 60);
    return m;
}

} // namespace

// All tests share one signed-in window and run in the order they are declared, so each starts from
// what the one before left open. useWithoutAnOpenChatOnlyCopies must stay ahead of the tests that
// open a chat, since nothing here closes one again.
class TestAiPartnerWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Both pointers are set in initTestCase and are not deleted by this class.
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    FakeBackend &backend() const { return fx->login.backend; }
    // The page in front in the right-hand stack. Comparing it with a page's pointer tells whether
    // the window really switched to that page.
    QWidget *content() const { return fx->find<QStackedWidget>("rightStack")->currentWidget(); }
    QString label(const char *name) const { return fx->find<QLabel>(name)->text(); }
    AiPartnerPage *page() const { return w->aiPartnerPage(); }
    // Looks a card up by account instead of by row, so the tests do not depend on the order in
    // which the partners are listed. It searches the first tab.
    QModelIndex cardOf(const QString &accid) const
    {
        QAbstractItemModel *model = page()->listOf(0)->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 0).data(AiPartnerCardDelegate::AccidRole) == accid)
                return model->index(r, 0);
        }
        // An invalid index means the card is not there yet; openTile polls for that while the list
        // loads.
        return {};
    }
    // Emits the signal of the Discover page in place of a click on the tile, then waits for the
    // tabs and the cards, which arrive separately. A failed check inside this helper returns from
    // the helper alone, so the calling test still runs on.
    void openTile(int tag)
    {
        emit w->discoverPage()->appActivated(tag);
        QVERIFY(page());
        TRY_COMPARE(page()->tabs()->tabText(0), QStringLiteral("全部"));
        // ai_warm is awaited whichever tile was opened, as the first tab lists it for all three
        // types used here.
        TRY_VERIFY(cardOf("ai_warm").isValid());
    }
    // An item view takes its mouse events on the viewport, and visualRect is given in the
    // viewport's coordinates. The card has to be loaded first, since an invalid index has an empty
    // rectangle; openTile sees to that.
    void clickCard(const QString &accid)
    {
        QListView *list = page()->listOf(0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(cardOf(accid)).center());
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        // The back end and the service get the same key, and the bot's origin is the port of the
        // fake back end, so the assistant's requests stay on this machine. This has to come before
        // a test starts a rewrite.
        backend().aiBotKey = kKey;
        service->aiBotKey = kKey;
        service->aiBotOrigin = QStringLiteral("http://localhost:%1").arg(backend().port());
        backend().addDemoAiPartners();
        // The partners differ on purpose: ai_warm has more tags than a card shows, ai_star has a
        // sign but no tags, and ai_law has an empty sign, for which the detail page must show the
        // standard text.
        backend().aiPartnerGroups = {
            {"recommend", QJsonArray{partner("ai_warm", "小暖", "ai_user_heart",
                                             "温柔,倾听,陪伴,治愈,晚安", "随时听你说说心里话"),
                                     partner("ai_star", "星语", "ai_cece_star", "", "每日运势")}},
            {"hot", QJsonArray{partner("ai_law", "周律师", "ai_pro_law", "法律,合同", "")}}};
        w = fx->createWindow();
        QVERIFY(w);
        // A fixed size keeps the layout, and so the screenshots, alike from run to run.
        w->resize(1200, 720);
    }
    // Takes the fixture down at the end of the run instead of leaving it to the destructor of the
    // test object.
    void cleanupTestCase() { fx.reset(); }

    void tilesOpenThePageOfTheirType_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("tabs");
        // The number is the tag the Discover page sends for the tile. Each type has its own tabs
        // after "全部", which comes first for all of them.
        QTest::newRow("2 聊聊") << 2 << "聊聊" << QStringList{"全部", "情感", "生活"};
        QTest::newRow("14 测测") << 14 << "测测" << QStringList{"全部", "星座", "性格"};
        QTest::newRow("15 咨询") << 15 << "咨询" << QStringList{"全部", "心理", "法律"};
    }
    void tilesOpenThePageOfTheirType()
    {
        QFETCH(int, tag);
        openTile(tag);
        QCOMPARE(content(), page());
        QTEST(label("aiPartnerTitle"), "title");
        QStringList tabs;
        for (int i = 0; i < page()->tabs()->count(); ++i)
            tabs.append(page()->tabs()->tabText(i));
        QTEST(tabs, "tabs");
    }

    void partnerPageScreenshot()
    {
        openTile(2);
        settlePosted();
        const QImage shot = saveScreenshot(page(), "ai-partner-page");
        QVERIFY(!shot.isNull());
        // A point near the top right corner, clear of title and cards, shows the page's
        // background.
        QCOMPARE(colorAt(shot, page(), page(), page()->width() - 6, 6), QColor("#13151b"));
        QTabBar *bar = page()->tabs()->tabBar();
        const QRect selected = bar->tabRect(0);
        // bottom() is the last pixel row inside the tab's rectangle, where the selected tab
        // carries its coloured line.
        QCOMPARE(colorAt(shot, page(), bar, selected.center().x(), selected.bottom()),
                 QColor("#4d7cff"));
        QListView *list = page()->listOf(0);
        const QRect first = list->visualRect(list->model()->index(0, 0));
        // The point lies in the avatar of the first card. Its colour depends on the row and not on
        // the partner, so the check holds whoever is listed first; it is the colour cardFor gives
        // for index 0.
        QCOMPARE(colorAt(shot, page(), list->viewport(), first.left() + 19, first.center().y() + 1),
                 QColor("#2B7FFF"));
    }

    void aCardShowsThePartnerAndItsButtonsAct()
    {
        openTile(2);
        // ai_law is chosen for its empty sign: the third detail value must be the standard text
        // and not a blank.
        clickCard("ai_law");
        FriendDetailPage *detail = w->friendDetailPage();
        QCOMPARE(content(), static_cast<QWidget *>(detail));
        QCOMPARE(label("detailNameLabel"), QStringLiteral("周律师"));
        QCOMPARE(label("detailNickLabel"), QStringLiteral("昵称: 周律师"));
        QCOMPARE(label("detailAccountLabel"), QStringLiteral("Nuvarin号: ai_law"));
        QCOMPARE(label("detailAvatarLabel"), QStringLiteral("周"));
        QStringList values;
        for (QLabel *l : detail->findChildren<QLabel *>("detailValue"))
            values.append(l->text());
        QCOMPARE(values, (QStringList{"周律师", "AI伙伴", "智能AI助手", "--", "AI伙伴列表"}));

        QSignalSpy calls(detail, &FriendDetailPage::callRequested);
        for (const char *button : {"detailVoiceCallButton", "detailVideoCallButton"}) {
            // The driver has to be in place before the click, because a modal dialog would hold
            // click() until it is closed. It is made anew in each round, so each button has its
            // own.
            ModalDriver closeIt([](QDialog *) {});
            fx->find<QPushButton>(button)->click();
        }
        QCOMPARE(calls.size(), 2);
        // The last argument tells the two calls apart: false for voice, true for video.
        QCOMPARE(calls.at(0), (QVariantList{"ai_law", "周律师", false}));
        QCOMPARE(calls.at(1), (QVariantList{"ai_law", "周律师", true}));
    }

    void useWithoutAnOpenChatOnlyCopies()
    {
        // States the precondition: with a chat open the text would go to its input and the page
        // would change, as useFillsTheOpenChatsInput shows.
        QVERIFY(w->openConversationId().isEmpty());
        w->showAiTextAssistantPage();
        AiTextAssistantPage *assistant = w->aiTextAssistantPage();
        assistant->findChild<QPlainTextEdit *>("aiTextInput")->setPlainText("你好");
        assistant->findChild<QPushButton *>("aiTextScene0")->click();
        assistant->findChild<QPushButton *>("aiTextStartButton")->click();
        auto *use = assistant->findChild<QPushButton *>("aiTextUseButton");
        // The button becomes usable once the rewritten text has arrived, so waiting for it is
        // waiting for the reply.
        TRY_VERIFY(use->isEnabled());
        // Toasts of earlier steps may still be on show, so they are counted before the click and a
        // greater number is looked for afterwards.
        const QList<QLabel *> toastsBefore = toastsOn(w);
        use->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("你好，麻烦你了，谢谢！"));
        QCOMPARE(content(), assistant);
        TRY_VERIFY(toastsOn(w).size() > toastsBefore.size());
    }

    // The service holds local messages in two places, a common recent list and a cache per
    // account. Each row fills one of them, and the chat must look the same from both.
    void thePartnerChatShowsTheNewestLocalMessages_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("recent messages") << false;
        QTest::newRow("message cache") << true;
    }
    void thePartnerChatShowsTheNewestLocalMessages()
    {
        QFETCH(bool, cached);
        // Both stores are emptied first, so whatever appears in the chat comes from the one filled
        // below.
        service->recentMessages.clear();
        service->messageCache.remove(QStringLiteral("ai_warm"));
        // A reference, so the messages go into the service's own list. For the cache, the
        // subscript also creates the entry that was just removed.
        QList<MessageInfo> &held =
            cached ? service->messageCache[QStringLiteral("ai_warm")] : service->recentMessages;
        for (int n = 1; n <= 25; ++n)
            held.append(stored("ai_warm", n, "text", QStringLiteral("第%1条").arg(n)));
        // The file does not exist, so the row has to show the text that stands in for a picture.
        held.append(stored("ai_warm", 26, "image", "/nowhere/gone.png"));
        // A plain text that reads like a picture's placeholder. It is the newest message, yet it
        // must not become a row.
        held.append(stored("ai_warm", 27, "text", "[图片]"));
        openTile(2);
        clickCard("ai_warm");
        fx->find<QPushButton>("detailMessageButton")->click();
        QCOMPARE(content(), w->chatPage());
        QCOMPARE(w->openConversationId(), QStringLiteral("ai_warm"));
        QCOMPARE(fx->find<QLabel>("chatTitleLabel")->text(), QStringLiteral("小暖"));
        const QStringList ids = transcriptRowIds(w->transcript());
        // The newest 20 of the 27 messages are 8 to 27. Number 27, the placeholder text, is then
        // left out, which gives 19 rows from pm-8 to pm-26. Dropping it before the cut would give
        // 20 rows starting at pm-7.
        QCOMPARE(ids.size(), 19);
        QCOMPARE(ids.first(), QStringLiteral("pm-8"));
        QCOMPARE(ids.last(), QStringLiteral("pm-26"));
        QVERIFY(shownText(transcriptRow(w->transcript(), "pm-26"))
                    .endsWith("\n" + bubblespec::aiPartnerPictureText()));
        // Number 7 is the newest message beyond the limit. The leading "第" keeps the search from
        // matching 17.
        QVERIFY(!shownText(w->transcript()).contains(QStringLiteral("第7条")));
        // The service is shared with the tests that follow, so the messages are taken out again.
        service->recentMessages.clear();
        service->messageCache.remove(QStringLiteral("ai_warm"));
    }

    void theTextAssistantRewritesAndBackReturns()
    {
        // The partner page is opened first because Back must lead to it at the end.
        openTile(2);
        fx->find<QPushButton>("aiTextAssistantButton")->click();
        AiTextAssistantPage *assistant = w->aiTextAssistantPage();
        QVERIFY(assistant);
        QCOMPARE(content(), assistant);
        // The blanks around the text must be gone from the result, so the input is trimmed before
        // it is sent.
        assistant->findChild<QPlainTextEdit *>("aiTextInput")->setPlainText("  明天开会  ");
        assistant->findChild<QPushButton *>("aiTextScene2")->click();
        auto *result = assistant->findChild<QPlainTextEdit *>("aiTextResult");
        assistant->findChild<QPushButton *>("aiTextStartButton")->click();
        TRY_COMPARE(result->toPlainText(), QStringLiteral("明天开会，麻烦你了，谢谢！"));
        const QImage shot = saveScreenshot(assistant, "ai-text-assistant");
        QCOMPARE(
            colorAt(shot, assistant, assistant, assistant->width() - 6, assistant->height() - 6),
            QColor("#13151b"));
        QPushButton *scene = assistant->findChild<QPushButton *>("aiTextScene2");
        // A point near the left edge of the button, away from its caption, shows that the chosen
        // scene is highlighted.
        QCOMPARE(colorAt(shot, assistant, scene, 4, scene->height() / 2), QColor("#4d7cff"));

        assistant->findChild<QPushButton *>("aiTextBackButton")->click();
        QCOMPARE(content(), page());
    }

    void useFillsTheOpenChatsInput()
    {
        // The page as the test before left it, kept just to compare pointers with the new one. It
        // is not used after that, as it may no longer exist.
        AiTextAssistantPage *assistant = w->aiTextAssistantPage();
        // Opens the chat directly, without a card, since all that matters here is that a
        // conversation is open when Use is pressed.
        w->openAiPartnerChat("ai_star", "星语");
        w->showAiTextAssistantPage();
        // Showing the assistant again must build a new page instead of bringing back the old one.
        // QPointer turns null if that page is deleted.
        QPointer<AiTextAssistantPage> second = w->aiTextAssistantPage();
        QVERIFY(second.data() != assistant);
        second->findChild<QPlainTextEdit *>("aiTextInput")->setPlainText("收到");
        second->findChild<QPushButton *>("aiTextScene4")->click();
        second->findChild<QPushButton *>("aiTextStartButton")->click();
        auto *use = second->findChild<QPushButton *>("aiTextUseButton");
        TRY_VERIFY(use->isEnabled());
        use->click();
        QCOMPARE(content(), w->chatPage());
        // With a chat open, Use goes to the chat page and leaves the rewritten text in the input,
        // ready to be edited or sent.
        QCOMPARE(w->chatPage()->input()->toPlainText(), QStringLiteral("收到，麻烦你了，谢谢！"));
    }
};

NUVARIN_TEST_MAIN(TestAiPartnerWindow)
#include "tst_aipartnerwindow.moc"
