// The memo page on a signed-in window over the stand-in back end: its views, the folder menu,
// the editor, the answers of the service, the chat's memo action, and its screenshots.
#include "ai/AiStyle.h"
#include "ai/MemoApi.h"
#include "ai/MemoCardDelegate.h"
#include "ai/MemoFolderModel.h"
#include "ai/MemoListModel.h"
#include "ai/MemoPage.h"
#include "ai/MemoRules.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Palette.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

using namespace testsupport;

namespace {

// Every visible toast text of the program's windows.
QStringList toastTexts()
{
    // Goes through all top-level widgets, not just the main window, because a toast may sit on an
    // open dialog: blankMemoIsRefused() reads the texts while the editor is still up. With no
    // toast shown the list is empty.
    QStringList texts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QLabel *label : toastsOn(top))
            texts.append(label->text());
    }
    return texts;
}

// Builds a record as the service would answer it, for tests that emit an answer by hand. It
// carries no folderId.
QJsonObject memoRecord(int id, const QString &detail, const QString &date)
{
    return {{"memoId", id}, {"memoDetail", detail}, {"createDate", date}};
}

// Whether a colour shows anywhere in a rectangle of the view's viewport.
bool showsColour(const QImage &shot, const QWidget *root, const QListView *list, const QRect &rect,
                 const QColor &colour)
{
    // Compares exactly, so one pixel of the pure colour is enough and a blended edge does not
    // count. QRect::right() and bottom() are the last pixels inside, hence <=. An empty rectangle
    // runs no round and gives false, so a negative check needs a rectangle known to be real.
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (colorAt(shot, root, list->viewport(), x, y) == colour)
                return true;
        }
    }
    return false;
}

// A translucent palette colour laid on the page's background, as the screen shows it.
QColor overPane(const char *colour)
{
    // Screenshots hold opaque pixels, so the translucent colour has to be blended before it can be
    // compared. Each channel is over * alpha + under * (1 - alpha): 255 at alpha 0.5 over 21 gives
    // 127.5 + 10.5 = 138.
    const QColor top = palette::colour(colour);
    const QColor pane = palette::colour(palette::kPane);
    const auto mix = [&](int over, int under) {
        return qRound(over * top.alphaF() + under * (1 - top.alphaF()));
    };
    return QColor(mix(top.red(), pane.red()), mix(top.green(), pane.green()),
                  mix(top.blue(), pane.blue()));
}

// The painter may round a blended channel differently from overPane(), so each channel may be off
// by one: 44 matches 45 but not 46. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 1 && qAbs(a.green() - b.green()) <= 1 &&
           qAbs(a.blue() - b.blue()) <= 1;
}

} // namespace

// One signed-in fixture serves the whole run, while init() gives each test and each data row a new
// memo book and a fresh window with the page already open. Tests therefore start from the same two
// folders and two memos and must not count on what another test left behind.
class TestMemoPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Replaced by init() before each test. The accessors below look their widgets up on every
    // call, so no widget pointer is kept from one window to the next.
    MainWindow *w = nullptr;
    NimService *service = nullptr;
    // Filled by the seam set in initTestCase(), in the order the boxes run, and emptied by init().
    QList<std::pair<QString, QString>> boxes; // title, text of each message box run
    // What the seam returns in place of a user's click. It is read when the box runs, so a test
    // sets it before the action that asks.
    int boxAnswer = QMessageBox::Yes;
    int workId = 0;

    FakeBackend &backend() const { return fx->login.backend; }
    MemoPage *page() const { return w->findChild<MemoPage *>(); }
    QListView *folders() const { return fx->find<QListView>("memoFolderList"); }
    QListView *memos() const { return fx->find<QListView>("memoList"); }
    // Counts the model's rows, which include the row of every memo in the folder list and a notice
    // row when there is one.
    static int rows(const QListView *list) { return list->model()->rowCount(); }
    static QModelIndex row(const QListView *list, int i) { return list->model()->index(i, 0); }
    // In viewport coordinates, which move as the list scrolls: ask again after scrolling rather
    // than keep the rectangle.
    static QRect rowRect(const QListView *list, int i) { return list->visualRect(row(list, i)); }
    QRect deleteLink(int i) const
    {
        // The links are painted, not widgets, so they cannot be found by name. The delegate works
        // out their place from the row's rectangle and the list's font.
        return page()->memoDelegate()->deleteRect(rowRect(memos(), i), memos()->font());
    }
    QRect editLink(int i) const
    {
        return page()->memoDelegate()->editRect(rowRect(memos(), i), memos()->font());
    }
    static void clickAt(QListView *list, const QPoint &at)
    {
        // An item view takes its mouse events on the viewport, and visualRect() speaks in the
        // viewport's coordinates, so the click must go there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    QStackedWidget *stack() const { return fx->find<QStackedWidget>("memoStack"); }
    QString title() const { return fx->find<QLabel>("memoTitleLabel")->text(); }
    int sent(const QByteArray &method, const QString &path) const
    {
        // Counts from the last clearRequests(), which init() calls once the page is open, so the
        // page's first loads are not in the number.
        return backend().requestsTo(method, path).size();
    }
    QJsonObject lastBody(const QByteArray &method, const QString &path) const
    {
        const QList<RecordedRequest> requests = backend().requestsTo(method, path);
        // Without a request the object is empty, so the comparison that follows fails with a
        // message instead of last() being called on an empty list.
        return requests.isEmpty() ? QJsonObject() : requests.last().json();
    }
    // The page opened from its Discover tile, once the folders have come.
    void openFromTile()
    {
        // Both spies exist before the tile is activated, so an early answer cannot slip past them.
        QSignalSpy loaded(service, &NimService::memoFoldersLoaded);
        // The count of every memo comes as an answer of its own. Waiting for it as well keeps it
        // from arriving in the middle of a test, after init() has cleared the requests.
        QSignalSpy counted(service->memos(), &MemoApi::memoCountLoaded);
        emit w->discoverPage()->appActivated(1);
        TRY_VERIFY(!loaded.isEmpty() && !counted.isEmpty());
        settle(folders());
    }
    QModelIndex folderRow(const QString &name) const
    {
        // Compares the model's name role, given here by its number, and takes the first match. The
        // row of every memo has a name too, so it can be found and opened like a folder. An
        // unknown name gives an invalid index.
        for (int i = 0; i < rows(folders()); ++i) {
            if (row(folders(), i).data(Qt::UserRole + 1).toString() == name)
                return row(folders(), i);
        }
        return {};
    }
    // Clicks land where the rows are once the shown list has placed them.
    static void settle(QListView *list)
    {
        // A hidden or empty list has nothing to place and passes at once. Otherwise the first
        // row's rectangle becoming valid shows that the layout has run.
        TRY_VERIFY(!list->isVisible() || rows(list) == 0 || rowRect(list, 0).isValid());
        // Lets events still queued by the new rows be handled before a test clicks or takes a
        // picture.
        QCoreApplication::processEvents();
    }
    // Opens a folder by its card and waits for its memos.
    void openFolder(const QString &name)
    {
        const QModelIndex folder = folderRow(name);
        // A failed check returns from this helper, not from the test that called it.
        QVERIFY(folder.isValid());
        // Watched from before the click, since the click is what sends the request.
        QSignalSpy loaded(service, &NimService::memoListLoaded);
        clickAt(folders(), folders()->visualRect(folder).center());
        QVERIFY(loaded.wait(kTryLimitMs));
        settle(memos());
    }
    // Runs the folder menu of a row (invalid: the blank area) and hands it to `act`.
    bool folderMenu(const QModelIndex &folder, const std::function<void(QMenu *)> &act)
    {
        // The blank spot is 5 pixels above the viewport's bottom edge, which lies below the rows
        // as long as they do not fill the list.
        const QPoint at = folder.isValid() ? folders()->visualRect(folder).center()
                                           : QPoint(5, folders()->viewport()->height() - 5);
        // Asks the page for the menu directly instead of through a right click. The tests read
        // false as no menu having come up; the callbacks given here end the menu themselves, by
        // closing it or choosing an entry.
        return withPopupMenu([&] { page()->showMemoFolderMenu(at); }, act);
    }
    // The memo card's texts of every row, title first.
    QStringList memoTitles() const
    {
        // Kept in row order, so an index in this list is also the memo's row;
        // chatMemoActionLandsInTheList() clicks by it.
        QStringList titles;
        for (int i = 0; i < rows(memos()); ++i)
            titles.append(row(memos(), i).data().toString());
        return titles;
    }

private slots:
    void initTestCase()
    {
        // Comes before the fixture, so that no window is built without the font mapping.
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        // When this check fails, Qt Test runs none of the test functions, so they may take the
        // signed-in account for granted.
        QVERIFY(fx->signIn());
        service = NimService::instance();
        MainWindowSeams seams;
        // Message boxes are answered here at once rather than run, since a modal box would wait
        // for a click that no test makes. Title and text are kept for the tests to compare.
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes.append({box.windowTitle(), box.text()});
            return boxAnswer;
        };
        mainseams::set(seams);
    }
    // Qt Test calls this before every test function and again before every data row.
    void init()
    {
        FakeMemoBook &book = backend().memoBookOf(fx->account);
        // Overwrites the whole book through the reference, dropping the folders and memos an
        // earlier test added or deleted.
        book = FakeMemoBook();
        workId = 71;
        book.folders = {{workId, QStringLiteral("工作")}, {72, QStringLiteral("生活")}};
        // Both memos are in the first folder and the second stays empty, so deleting 72 takes no
        // memo with it. The text of 81 has 26 characters, enough for a title of 20 and a preview
        // of 6. Memo 82, the later one, is listed first, and deleteConfirmations() counts on
        // finding it in row 0.
        book.memos = {{81, workId, "t", "s",
                       QStringLiteral("周一上午十点产品评审，带上新版交互稿和上周的用户反馈"),
                       QStringLiteral("2024-05-06T09:12:00")},
                      {82, workId, "t", "s", QStringLiteral("回邮件"),
                       QStringLiteral("2024-05-07T14:30:00")}};
        // Faults an earlier test injected would otherwise answer this test's first loads.
        backend().clearFaults();
        boxes.clear();
        boxAnswer = QMessageBox::Yes;
        // Made after the book is filled, so the new window loads these records.
        w = fx->freshWindow();
        QVERIFY(w);
        openFromTile();
        // Drops the requests of opening the page, so that sent() counts what the test itself
        // causes.
        backend().clearRequests();
    }

    void card_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("shownDate");

        // Exactly the length of a full title. The cut is counted in UTF-16 units: in the emoji row
        // below, 19 letters and a two-unit emoji make 21, so the title stops at 19 rather than
        // split the pair.
        const QString twenty = QStringLiteral("一二三四五六七八九十一二三四五六七八九十");
        QTest::newRow("20 characters: no preview")
            << twenty << "2024-05-01T08:30:00" << twenty << ""
            << "2024-05-01 08:30";
        QTest::newRow("21 characters: the last is the preview") << twenty + "末"
                                                                << "" << twenty << "末"
                                                                << "";
        QTest::newRow("empty text") << ""
                                    << "2024-05-01T08:30"
                                    << "无标题"
                                    << ""
                                    << "2024-05-01T08:30";
        // The cut keeps a character whole: the emoji opens the preview.
        QTest::newRow("emoji at the cut")
            << QString(19, QLatin1Char('a')) + QStringLiteral("😀b") << "2024-05-01T08:30:00Z"
            << QString(19, QLatin1Char('a')) << QStringLiteral("😀b") << "2024-05-01 08:30";
        // A memo kept from a bubble: its emoji codes stay whole on either side of the cut.
        QTest::newRow("emoji code across the cut")
            << QString(17, QLatin1Char('a')) + QStringLiteral("[奸笑]好") << ""
            << QString(17, QLatin1Char('a')) << QStringLiteral("[奸笑]好") << "";
        // 16 letters and the 4 characters of the code make exactly 20, so the code still fits the
        // title. In the row above, 17 + 4 = 21 would split it, so the whole code moves to the
        // preview and the title is 17 long.
        QTest::newRow("emoji code ending at the cut")
            << QString(16, QLatin1Char('a')) + QStringLiteral("[奸笑]好") << ""
            << QString(16, QLatin1Char('a')) + QStringLiteral("[奸笑]") << QStringLiteral("好")
            << "";
        // 17 letters and the first 3 characters of the bracketed word fill the 20. Since the word
        // is no known code, the cut may fall inside it.
        QTest::newRow("brackets that are no code are cut as text")
            << QString(17, QLatin1Char('a')) + QStringLiteral("[不是码]") << ""
            << QString(17, QLatin1Char('a')) + QStringLiteral("[不是") << QStringLiteral("码]")
            << "";
    }
    void card()
    {
        QFETCH(QString, detail);
        QFETCH(QString, date);
        // Calls the rule on a bare record, with neither page nor model, so a failure here points
        // at the rule itself.
        const memorules::MemoCard card =
            memorules::cardFor({{"memoId", 4}, {"memoDetail", detail}, {"createDate", date}});
        QTEST(card.title, "title");
        QTEST(card.preview, "preview");
        QTEST(card.date, "shownDate");
        QCOMPARE(card.memoId, 4);
    }

    // A memo kept from a bubble holds the bubble's emoji codes: its card draws them as pictures
    // (the yellow of a face), in the title and in the preview; a memo without codes has none.
    void emojiCodesAreDrawnAsPictures()
    {
        QListView list;
        list.resize(360, 420);
        MemoListModel model;
        // A view does not own its delegate, so the list is given as the parent that deletes it.
        list.setItemDelegate(new MemoCardDelegate(&list));
        list.setModel(&model);
        // The second memo has 21 letters before its code: 20 fill the title, and the last letter,
        // the comma and the code go to the preview. The third has brackets around a word that is
        // no code and serves as the counter-example.
        model.setMemos(QJsonArray{QJsonObject{{"memoId", 1}, {"memoDetail", "好的[奸笑]"}},
                                  QJsonObject{{"memoId", 2},
                                              {"memoDetail", QString(21, QLatin1Char('a')) +
                                                                 QStringLiteral("，[奸笑]")}},
                                  QJsonObject{{"memoId", 3}, {"memoDetail", "好的[不是码]"}}},
                       QString());
        list.show();
        // The rows must be laid out on a shown list before their rectangles and the picture mean
        // anything.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QImage shot = saveScreenshot(&list, "memo-emoji-cards");
        // Looks for one strongly coloured pixel with a hue from 36 to 59, between orange and
        // yellow. Greys have a hue of -1 in Qt, so plain text and card fills in grey do not match.
        // The third row, which has to give false, shows that the card's own colours do not trip
        // the test.
        const auto faceIn = [&](int row) {
            const QRect rect = list.visualRect(model.index(row, 0));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                for (int y = rect.top(); y <= rect.bottom(); ++y) {
                    const QColor colour = colorAt(shot, &list, list.viewport(), x, y);
                    if (colour.hsvSaturation() > 150 && colour.hsvHue() > 35 &&
                        colour.hsvHue() < 60)
                        return true;
                }
            }
            return false;
        };
        QVERIFY(faceIn(0));
        QVERIFY(faceIn(1));
        QVERIFY(!faceIn(2));
    }

    void tileOpensTheFolderView()
    {
        QVERIFY(page()->isVisible());
        // Page 0 of the stack is the folder view and page 1 the memo view, here and in the other
        // tests.
        QCOMPARE(stack()->currentIndex(), 0);
        QCOMPARE(title(), QStringLiteral("备忘录"));
        // The row of every memo, then the two folders.
        QCOMPARE(rows(folders()), 3);
        QCOMPARE(row(folders(), 0).data(MemoFolderModel::NameRole).toString(),
                 QStringLiteral("全部备忘"));
        // Id 0 marks the row that is no folder; folders of the service have an id above it.
        QCOMPARE(row(folders(), 0).data(MemoFolderModel::IdRole).toInt(), 0);
        const QModelIndex work = folderRow("工作");
        QCOMPARE(work.data(MemoFolderModel::IdRole).toInt(), workId);
        QCOMPARE(work.data(MemoFolderModel::CountRole).toString(), QStringLiteral("2 条"));
        // The two buttons take turns: this one belongs to the folder view, the other to the memo
        // view.
        QVERIFY(fx->find<QPushButton>("addMemoFolderButton")->isVisible());
        QVERIFY(!fx->find<QPushButton>("newMemoButton")->isVisible());
        // The row of every memo counts them all, those kept without a folder too.
        TRY_COMPARE(row(folders(), 0).data(MemoFolderModel::CountRole).toString(),
                    QStringLiteral("2 条"));
        // Put straight into the back end's book, so the page cannot know of it before it loads
        // again.
        backend()
            .memoBookOf(fx->account)
            .memos.append({83, 0, "t", "s", QStringLiteral("没有文件夹的备忘"),
                           QStringLiteral("2024-05-08T10:00:00")});
        openFromTile();
        // Memos 81, 82 and 83 make three, while the folder below still counts its own two.
        TRY_COMPARE(row(folders(), 0).data(MemoFolderModel::CountRole).toString(),
                    QStringLiteral("3 条"));
        QCOMPARE(folderRow("工作").data(MemoFolderModel::CountRole).toString(),
                 QStringLiteral("2 条"));
    }

    void folderViewAndMemoView()
    {
        openFolder(QStringLiteral("工作"));
        QCOMPARE(stack()->currentIndex(), 1);
        QCOMPARE(title(), QStringLiteral("工作"));
        QCOMPARE(rows(memos()), 2);
        // The last request is the one the click on the folder sent.
        const RecordedRequest list = backend().requestsTo("GET", "/memo/memo-list").last();
        QCOMPARE(list.query.queryItemValue("pageSize"), QStringLiteral("50"));
        QCOMPARE(list.query.queryItemValue("folderId"), QString::number(workId));
        QVERIFY(fx->find<QPushButton>("newMemoButton")->isVisible());

        // Back: the folders again, loaded anew; back once more leaves the page.
        const int before = sent("GET", "/memo/folder-list");
        QTest::mouseClick(fx->find<QPushButton>("memoBackButton"), Qt::LeftButton);
        // Checked without waiting: the view changes at once and the reload follows by itself.
        QCOMPARE(stack()->currentIndex(), 0);
        QCOMPARE(title(), QStringLiteral("备忘录"));
        TRY_COMPARE(sent("GET", "/memo/folder-list"), before + 1);
        QTest::mouseClick(fx->find<QPushButton>("memoBackButton"), Qt::LeftButton);
        QVERIFY(!page()->isVisible());
    }

    void lateMemoListRefillsTheHiddenList()
    {
        openFolder(QStringLiteral("工作"));
        // Leaves the memo view first, so the answer emitted next arrives while its list is hidden.
        page()->goBack();
        emit service->memos()->memoListLoaded(QJsonArray{memoRecord(1, "迟到的", "")});
        // A late answer fills the list but must not pull the user back into the memo view.
        QCOMPARE(stack()->currentIndex(), 0);
        QCOMPARE(rows(memos()), 1);
        QCOMPARE(row(memos(), 0).data(MemoListModel::IdRole).toInt(), 1);
        QCOMPARE(row(memos(), 0).data().toString(), QStringLiteral("迟到的"));
        // An empty notice means the row is a real memo and not the text shown for an empty list.
        QVERIFY(row(memos(), 0).data(MemoListModel::NoticeRole).toString().isEmpty());
    }

    void failedLoadChangesNothing()
    {
        openFolder(QStringLiteral("工作"));
        // Two ways to fail: the memo list is refused by a code inside the answer, the folder list
        // by the HTTP status. Neither may touch the rows already shown.
        backend().injectFault("GET", "/memo/memo-list", FakeReply::envelope(500, "忙"));
        backend().injectFault("GET", "/memo/folder-list", FakeReply::httpStatus(503));
        page()->loadMemoList();
        service->fetchMemoFolders();
        TRY_COMPARE(sent("GET", "/memo/folder-list"), 1);
        // Nothing visible marks the end of a failed load, so the answers get a moment to arrive
        // before the lists are checked.
        QTest::qWait(50);
        QCOMPARE(rows(memos()), 2);
        QCOMPARE(rows(folders()), 3);
        // A failed load stays silent, unlike a failed change, which failedChangeShowsTheMessage()
        // expects in a box.
        QVERIFY(boxes.isEmpty());
    }

    void folderMenu_data()
    {
        QTest::addColumn<int>("folderId");
        QTest::addColumn<bool>("enabled");
        // Any id above 0 will do for a folder that can be changed; with 0 and below both entries
        // are shown but disabled.
        QTest::newRow("a folder") << 5 << true;
        QTest::newRow("id 0") << 0 << false;
        QTest::newRow("id -1") << -1 << false;
    }
    // Shares its name with the helper above, which takes a row and a callback; the arguments tell
    // the two apart.
    void folderMenu()
    {
        QFETCH(int, folderId);
        // The answer is emitted by hand because the book holds no folder with these ids. The
        // folder lands in row 1, under the row of every memo.
        emit service->memos()->memoFoldersLoaded(QJsonArray{
            QJsonObject{{"folderId", folderId}, {"memoDirName", "f"}, {"memoCount", 0}}});
        settle(folders());
        // Gathered while the menu is open and compared after it. A failed check inside the
        // callback would leave the callback, not the test.
        QStringList texts;
        QList<bool> states;
        QVERIFY(folderMenu(row(folders(), 1), [&](QMenu *menu) {
            texts = menuEntryTexts(menu);
            for (QAction *action : menu->actions())
                states.append(action->isEnabled());
            menu->close();
        }));
        QCOMPARE(texts, QStringList({"重命名", "删除"}));
        QFETCH(bool, enabled);
        QCOMPARE(states, QList<bool>({enabled, enabled}));
    }

    void noMenuOnTheEmptyRowOrTheBlankArea()
    {
        QVERIFY(!folderMenu(QModelIndex(), [](QMenu *menu) { menu->close(); }));
        emit service->memos()->memoFoldersLoaded(QJsonArray());
        settle(folders());
        // An empty answer still leaves two rows: the row of every memo and the notice.
        QCOMPARE(rows(folders()), 2);
        // Neither the row of every memo, which is no folder, nor the notice has a menu.
        QVERIFY(!folderMenu(row(folders(), 0), [](QMenu *menu) { menu->close(); }));
        QVERIFY(!folderMenu(row(folders(), 1), [](QMenu *menu) { menu->close(); }));
        // The empty row opens nothing either.
        clickAt(folders(), rowRect(folders(), 1).center());
        // A wrongly opened view might come with a short delay, so the check waits before it finds
        // the folder view unchanged.
        QTest::qWait(20);
        QCOMPARE(stack()->currentIndex(), 0);
    }

    void renameToTheSameNameSends()
    {
        // Accepts the dialog without touching the field, so the old name goes out as the new one.
        // The driver has to exist before the entry is chosen, because choosing opens the dialog.
        ModalDriver driver([](QDialog *dialog) { dialog->accept(); });
        QVERIFY(folderMenu(folderRow("工作"),
                           [](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("重命名")); }));
        QCOMPARE(driver.opened, 1);
        TRY_COMPARE(sent("POST", "/memo/update-folder"), 1);
        const RecordedRequest request = backend().requestsTo("POST", "/memo/update-folder").last();
        // The name travels in the query and the id in the body. The query holds the name
        // percent-encoded, so it is decoded fully before the comparison.
        QCOMPARE(request.query.queryItemValue("folderName", QUrl::FullyDecoded),
                 QStringLiteral("工作"));
        QCOMPARE(request.json().value("folderId").toInt(), workId);
    }

    void emptyFolderNameIsNotSent()
    {
        // First round: the dialog is accepted with an empty field.
        ModalDriver driver([](QDialog *dialog) {
            dialog->findChild<QLineEdit *>()->clear();
            dialog->accept();
        });
        QTest::mouseClick(fx->find<QPushButton>("addMemoFolderButton"), Qt::LeftButton);
        QCOMPARE(driver.opened, 1);
        ModalDriver named([](QDialog *dialog) {
            // Blanks at both ends show that nothing is trimmed, and the ampersand that the name
            // survives the way to the service and back.
            dialog->findChild<QLineEdit *>()->setText(QStringLiteral(" 新 & 夹 "));
            dialog->accept();
        });
        QTest::mouseClick(fx->find<QPushButton>("addMemoFolderButton"), Qt::LeftButton);
        // Exactly one request after two accepted dialogs: the empty name was never sent.
        TRY_COMPARE(sent("POST", "/memo/add-folder"), 1);
        // Sent untrimmed; the success reloads the folders.
        QCOMPARE(lastBody("POST", "/memo/add-folder").value("folderName").toString(),
                 QStringLiteral(" 新 & 夹 "));
        TRY_VERIFY(folderRow(QStringLiteral(" 新 & 夹 ")).isValid());
    }

    void deleteConfirmations_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No sends nothing") << int(QMessageBox::No);
        QTest::newRow("Yes deletes") << int(QMessageBox::Yes);
    }
    void deleteConfirmations()
    {
        QFETCH(int, answer);
        boxAnswer = answer;
        const bool yes = answer == QMessageBox::Yes;
        // The folder goes first, from the folder view; opening the other folder afterwards puts
        // the memos and their links on screen.
        QVERIFY(folderMenu(folderRow("生活"),
                           [](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("删除")); }));
        openFolder(QStringLiteral("工作"));
        clickAt(memos(), deleteLink(0).center());
        // One box for the folder and one for the memo, whatever the answer: the answer decides
        // what follows, not whether the question is asked.
        TRY_COMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0),
                 std::make_pair(QStringLiteral("删除文件夹"),
                                QStringLiteral("文件夹内的所有备忘录都将删除，确定？")));
        QCOMPARE(boxes.at(1),
                 std::make_pair(QStringLiteral("确认删除"), QStringLiteral("确定删除这条备忘？")));
        // The id is part of the path, so a request for another folder or memo would not be
        // counted.
        TRY_COMPARE(sent("DELETE", "/memo/delete-folder/72"), yes ? 1 : 0);
        TRY_COMPARE(sent("DELETE", "/memo/delete-memo/82"), yes ? 1 : 0);
        if (yes)
            TRY_COMPARE(rows(memos()), 1);
        // For the answer No there is nothing to wait for, so a request sent by mistake gets time
        // to show up in the book.
        QTest::qWait(50);
        // Folder 72 was empty, so after Yes just memo 82 is missing from the two.
        QCOMPARE(backend().memoBookOf(fx->account).memos.size(), yes ? 1 : 2);
    }

    void blankMemoIsRefused()
    {
        openFolder(QStringLiteral("工作"));
        // Both values are taken while the dialog is open and checked once it has ended, since the
        // toast and the dialog's state are gone by then.
        bool stayedOpen = false;
        QStringList toasts;
        ModalDriver driver([&](QDialog *dialog) {
            // A space, a line break and a tab: a text that is not empty but has nothing to keep.
            dialog->findChild<QPlainTextEdit *>("memoEditField")->setPlainText(" \n\t ");
            QTest::mouseClick(dialog->findChild<QPushButton *>("memoSaveButton"), Qt::LeftButton);
            stayedOpen = dialog->isVisible();
            toasts = toastTexts();
        });
        QTest::mouseClick(fx->find<QPushButton>("newMemoButton"), Qt::LeftButton);
        QCOMPARE(driver.opened, 1);
        QVERIFY(stayedOpen);
        QVERIFY2(toasts.contains(QStringLiteral("内容不能为空")), qPrintable(toasts.join('|')));
        // Gives a request sent by mistake time to reach the back end before none is expected.
        QTest::qWait(50);
        QCOMPARE(sent("POST", "/memo/add-memo"), 0);
    }

    void savingSendsTheOpenFolder()
    {
        openFolder(QStringLiteral("工作"));
        // Opening the folder has sent requests already, so the checks at the end compare with
        // these counts.
        const int folderLoads = sent("GET", "/memo/folder-list");
        const int memoLoads = sent("GET", "/memo/memo-list");
        ModalDriver driver([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("编辑备忘"));
            auto *field = dialog->findChild<QPlainTextEdit *>("memoEditField");
            QCOMPARE(field->toPlainText(), QStringLiteral("旧"));
            // Blanks at both ends on purpose: a memo's text is sent trimmed, while a folder's name
            // is not.
            field->setPlainText(QStringLiteral("  新的内容 "));
            QTest::mouseClick(dialog->findChild<QPushButton *>("memoSaveButton"), Qt::LeftButton);
        });
        // The record names another folder: the open one is sent.
        page()->showMemoEditDialog({{"memoId", 82}, {"folderId", 72}, {"memoDetail", "旧"}});
        TRY_COMPARE(sent("POST", "/memo/update-memo"), 1);
        const QJsonObject body = lastBody("POST", "/memo/update-memo");
        QCOMPARE(body.value("folderId").toInt(), workId);
        QCOMPARE(body.value("memoId").toInt(), 82);
        // The editor has one field, and its trimmed text is sent under all three keys.
        for (const char *key : {"memoTitle", "memoSummary", "memoDetail"})
            QCOMPARE(body.value(key).toString(), QStringLiteral("新的内容"));
        // Success reloads the folders with the count of every memo and, in the memo view, the
        // memos.
        TRY_COMPARE(sent("GET", "/memo/folder-list"), folderLoads + 1);
        // Two more requests to the same path: one for the count of every memo and one for the open
        // folder's list.
        TRY_COMPARE(sent("GET", "/memo/memo-list"), memoLoads + 2);
        QVERIFY(boxes.isEmpty());
    }

    void failedChangeShowsTheMessage()
    {
        // The message inside the refused answer is what the box has to show, under the page's own
        // title.
        backend().injectFault("POST", "/memo/add-folder", FakeReply::envelope(500, "名称重复"));
        service->addMemoFolder(QStringLiteral("工作"));
        TRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first(),
                 std::make_pair(QStringLiteral("操作失败"), QStringLiteral("名称重复")));
        QTest::qWait(50);
        // A refused change reloads nothing; a successful one would have asked for the folders
        // again.
        QCOMPARE(sent("GET", "/memo/folder-list"), 0);
    }

    void chatMemoActionLandsInTheList_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("saved") << false;
        QTest::newRow("refused") << true;
    }
    void chatMemoActionLandsInTheList()
    {
        QFETCH(bool, refused);
        if (refused)
            backend().injectFault("POST", "/memo/add-memo", FakeReply::envelope(500, "满了"));
        // Leaves the memo page for a chat, as the message action belongs to the message view.
        w->openConversation(fx->friends.at(0).accid);
        QVERIFY(nim::testing::waitForIdle());
        // Emits what the message's menu entry would, with the text to keep as the third argument.
        emit fx->find<MessageDisplayWidget>("messageView")
            ->messageAction(QStringLiteral("memo"), QStringLiteral("m1"),
                            QStringLiteral("记下这句"), false, MessageKind::Text);
        // The toast names the row that lists the memo.
        const QString toast =
            refused ? QStringLiteral("存备忘录失败") : QStringLiteral("已存入备忘录「全部备忘」");
        // The toast waits for the service's answer, so it is polled for; on a timeout the toasts
        // that did show are printed.
        TRY_VERIFY2(toastTexts().contains(toast), qPrintable(toastTexts().join('|')));

        // Memos saved from a chat sit in no folder: the first row lists them with every other
        // memo, asking without a folder.
        openFromTile();
        openFolder(QStringLiteral("全部备忘"));
        QCOMPARE(title(), QStringLiteral("全部备忘"));
        const RecordedRequest list = backend().requestsTo("GET", "/memo/memo-list").last();
        // The key must be missing altogether, not sent as 0 or as an empty value.
        QVERIFY(!list.query.hasQueryItem("folderId"));
        const QStringList titles = memoTitles();
        QCOMPARE(titles.contains(QStringLiteral("记下这句")), !refused);
        // This memo belongs to a folder, so finding it here shows that the row lists memos with
        // and without one.
        QVERIFY(titles.contains(QStringLiteral("回邮件")));
        if (refused)
            return;
        // And it opens like any memo.
        QString opened;
        ModalDriver driver([&](QDialog *dialog) {
            opened = dialog->findChild<QPlainTextEdit *>("memoEditField")->toPlainText();
            // Rejected, so that looking at the memo does not save it.
            dialog->reject();
        });
        // The titles are in row order, so the position of the text is the row to click.
        clickAt(memos(),
                rowRect(memos(), int(titles.indexOf(QStringLiteral("记下这句")))).center());
        TRY_COMPARE(driver.opened, 1);
        QCOMPARE(opened, QStringLiteral("记下这句"));
    }

    void emptyAnswersShowTheirNotice_data()
    {
        QTest::addColumn<bool>("memoView");
        QTest::addColumn<QString>("notice");
        QTest::newRow("folders") << false << "暂无文件夹，点击右上角“+文件夹”创建";
        QTest::newRow("memos") << true << "暂无备忘，点击右上角新建";
    }
    void emptyAnswersShowTheirNotice()
    {
        QFETCH(bool, memoView);
        // Before its first answer a list has no row at all.
        MemoPage unanswered(service->memos());
        // No row at all, not even the row of every memo, so a page still loading does not claim to
        // be empty.
        QCOMPARE(rows(unanswered.folderList()), 0);
        QCOMPARE(rows(unanswered.memoList()), 0);

        if (memoView)
            openFolder(QStringLiteral("工作"));
        QListView *list = memoView ? memos() : folders();
        // The empty answer is emitted by hand, since the book's folder and list are not empty.
        if (memoView)
            emit service->memos()->memoListLoaded(QJsonArray());
        else
            emit service->memos()->memoFoldersLoaded(QJsonArray());
        settle(list);
        // The folder view keeps its row of every memo above the notice.
        const int notice = memoView ? 0 : 1;
        QCOMPARE(rows(list), notice + 1);
        QTEST(row(list, notice).data().toString(), "notice");
        // Without the selectable flag the view cannot pick the notice as if it were a memo or
        // folder.
        QVERIFY(!(row(list, notice).flags() & Qt::ItemIsSelectable));
        const QImage shot =
            saveScreenshot(page(), memoView ? "memo-list-empty" : "memo-folders-empty");
        QVERIFY(showsColour(shot, page(), list, rowRect(list, notice),
                            palette::colour(palette::kPlaceholderText)));
        // The notice is no card: nothing lights up under the pointer.
        const QPoint blank(rowRect(list, notice).left() + 12, rowRect(list, notice).top() + 8);
        // The spot lies in the row's corner, away from the notice's text, so the pixel read below
        // is background.
        QTest::mouseMove(list->viewport(), blank);
        TRY_COMPARE(list->viewport()->cursor().shape(), Qt::ArrowCursor);
        // Equal to the plain pane colour: a card would lay its translucent fill over it.
        QCOMPARE(colorAt(page()->grab().toImage(), page(), list->viewport(), blank.x(), blank.y()),
                 palette::colour(palette::kPane));
    }

    // Painted rows cost nothing each: a folder's whole answer is listed, and a row far down acts
    // on its own memo.
    void everyMemoIsListed_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the card opens it") << "card";
        QTest::newRow("编辑 opens it") << "edit";
        QTest::newRow("删除 deletes it") << "delete";
    }
    void everyMemoIsListed()
    {
        QFETCH(QString, target);
        openFolder(QStringLiteral("工作"));
        // Far above the 50 asked for in one request, and row 1987 lies 12 above the last, so a
        // limit on the rows shown would make the test fail.
        constexpr int kMemos = 2000;
        constexpr int kFar = 1987;
        QJsonArray many;
        for (int i = 0; i < kMemos; ++i) {
            // Row i holds id 5000 + i and the text with number i, so the row clicked can be told
            // from any other: row 1987 is memo 6987.
            many.append(memoRecord(5000 + i, QStringLiteral("第 %1 条备忘").arg(i),
                                   QStringLiteral("2024-05-01T08:30:00")));
        }
        emit service->memos()->memoListLoaded(many);
        QCOMPARE(rows(memos()), kMemos);
        QCOMPARE(memoTitles().last(), QStringLiteral("第 1999 条备忘"));
        memos()->scrollToBottom();
        TRY_VERIFY(memos()->viewport()->rect().contains(rowRect(memos(), kMemos - 1)));
        // A click needs coordinates inside the viewport, so the row is scrolled into sight and
        // waited for before its rectangle is used.
        memos()->scrollTo(row(memos(), kFar));
        TRY_VERIFY(memos()->viewport()->rect().contains(rowRect(memos(), kFar)));
        const QImage shot = saveScreenshot(page(), "memo-list-far-down");
        // The scroll bar is the dark pages' thin one, not the light platform bar.
        QScrollBar *bar = memos()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        // Samples the middle of the bar every 4 pixels, groove and handle alike. Lightness runs
        // from 0 to 255, so a light bar fails at the first sample.
        for (int y = 0; y < bar->height(); y += 4) {
            const QColor colour = colorAt(shot, page(), bar, bar->width() / 2, y);
            QVERIFY2(colour.lightness() < 80, qPrintable(colour.name()));
        }

        QString opened;
        // Set up for the delete row as well, where it proves that the click on the link did not
        // open the card too.
        ModalDriver driver([&](QDialog *dialog) {
            opened = dialog->findChild<QPlainTextEdit *>("memoEditField")->toPlainText();
            dialog->reject();
        });
        // The links lie inside the card, so the same row is clicked at three places, and the place
        // decides what happens.
        const QPoint at = target == "delete" ? deleteLink(kFar).center()
                          : target == "edit" ? editLink(kFar).center()
                                             : rowRect(memos(), kFar).center();
        clickAt(memos(), at);
        if (target == "delete") {
            TRY_COMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().first, QStringLiteral("确认删除"));
            // Expects the id of the clicked row, 6987. The book holds no such memo, so what is
            // tested is the request and not its outcome.
            TRY_COMPARE(sent("DELETE", QStringLiteral("/memo/delete-memo/%1").arg(5000 + kFar)), 1);
            QCOMPARE(driver.opened, 0);
        } else {
            TRY_COMPARE(driver.opened, 1);
            QCOMPARE(opened, QStringLiteral("第 %1 条备忘").arg(kFar));
            QVERIFY(boxes.isEmpty());
        }
    }

    // The cards act like buttons: lit under the pointer, darker while pressed, the links in their
    // hover colours, and a press on one card released on another clicks nothing.
    void cardsFollowThePointer()
    {
        // The card fills are translucent, so the expected colours are worked out over the page's
        // background and compared with near().
        const QColor rest = overPane(palette::kOverlayFaint);
        const QColor hover = overPane(palette::kOverlaySubtle);
        const QColor pressed = overPane(palette::kPickHover);
        // The folders come first, because opening the memo view hides them. After the loop the
        // memo view is still open, which the link checks at the end need.
        for (QListView *list : {folders(), memos()}) {
            if (list == memos())
                openFolder(QStringLiteral("工作"));
            // A spot of the card's padding, left of every text.
            const auto spot = [&](int i) {
                return QPoint(rowRect(list, i).left() + 12, rowRect(list, i).center().y());
            };
            const auto fillAt = [&](const QPoint &at) {
                // Takes a new picture on every call, so the waiting checks below see each repaint.
                return colorAt(page()->grab().toImage(), page(), list->viewport(), at.x(), at.y());
            };
            QVERIFY2(near(fillAt(spot(0)), rest), qPrintable(fillAt(spot(0)).name()));
            QTest::mouseMove(list->viewport(), spot(0));
            TRY_VERIFY2(near(fillAt(spot(0)), hover), qPrintable(fillAt(spot(0)).name()));
            QCOMPARE(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
            // Lighting one card must leave its neighbour at rest.
            QVERIFY(near(fillAt(spot(1)), rest));

            // Would reject an editor that opened by mistake, so the test could go on to count it.
            ModalDriver driver([](QDialog *dialog) { dialog->reject(); });
            const int listLoads = sent("GET", "/memo/memo-list");
            // Pressed on the first card, dragged to the second and released there.
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, spot(0));
            TRY_VERIFY2(near(fillAt(spot(0)), pressed), qPrintable(fillAt(spot(0)).name()));
            QTest::mouseMove(list->viewport(), spot(1));
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, spot(1));
            QTest::qWait(50);
            // The two checks cover the two lists: a click on a memo would open the editor, a click
            // on a folder would load its memos.
            QCOMPARE(driver.opened, 0);
            QCOMPARE(sent("GET", "/memo/memo-list"), listLoads);
            // After the release the hover follows the pointer to the second card and the first
            // returns to rest.
            QVERIFY(near(fillAt(spot(1)), hover));
            QVERIFY(near(fillAt(spot(0)), rest));

            // Near the bottom edge, below the last card, where the cursor must turn back into the
            // arrow.
            const QPoint below(spot(0).x(), list->viewport()->height() - 3);
            QTest::mouseMove(list->viewport(), below);
            TRY_COMPARE(list->viewport()->cursor().shape(), Qt::ArrowCursor);
        }
        const QColor deleteHover = palette::colour(palette::kMemoDeleteHover);
        const QColor editHover = palette::colour(palette::kAccentLight);
        // One link at a time: the pointed one takes its hover colour, and the other must not take
        // its own.
        QTest::mouseMove(memos()->viewport(), deleteLink(0).center());
        QImage shot = page()->grab().toImage();
        QVERIFY(showsColour(shot, page(), memos(), deleteLink(0), deleteHover));
        QVERIFY(!showsColour(shot, page(), memos(), editLink(0), editHover));
        QTest::mouseMove(memos()->viewport(), editLink(0).center());
        shot = page()->grab().toImage();
        QVERIFY(showsColour(shot, page(), memos(), editLink(0), editHover));
        QVERIFY(!showsColour(shot, page(), memos(), deleteLink(0), deleteHover));
        // With the pointer on the other link, this one is back in its resting colour.
        QVERIFY(showsColour(shot, page(), memos(), deleteLink(0),
                            palette::colour(palette::kMemoDelete)));
    }

    void screenshots()
    {
        QImage shot = saveScreenshot(page(), "memo-folders");
        QVERIFY(!shot.isNull());
        // A spot near the bottom right corner, away from cards and buttons, shows the page's bare
        // background. The colours in this test are written out, so a change in the palette shows
        // up here.
        QCOMPARE(colorAt(shot, page(), page(), page()->width() - 4, page()->height() - 4),
                 QColor("#13151b"));

        openFolder(QStringLiteral("工作"));
        auto *add = fx->find<QPushButton>("newMemoButton");
        shot = saveScreenshot(page(), "memo-list");
        // Three pixels from the top edge, halfway across: inside the button's fill and above its
        // text.
        QCOMPARE(colorAt(shot, page(), add, add->width() / 2, 3), QColor("#4d7cff"));
        QVERIFY(showsColour(shot, page(), memos(), deleteLink(0), QColor("#FF6B6B")));
        QVERIFY(showsColour(shot, page(), memos(), editLink(0), QColor("#4d7cff")));

        // Filled in while the dialog is open. It stays null if the editor never opens, which the
        // check below catches.
        QImage editor;
        ModalDriver driver([&](QDialog *dialog) {
            dialog->findChild<QPlainTextEdit *>("memoEditField")->setPlainText("记一笔");
            editor = saveScreenshot(dialog, "memo-editor");
        });
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(!editor.isNull());
        QCOMPARE(editor.pixelColor(3, 3), QColor("#1a1d26"));
    }
};

// The generated moc file has to be included after this, because the class with Q_OBJECT is defined
// in a source file and not in a header.
NUVARIN_TEST_MAIN(TestMemoPage)
#include "tst_memopage.moc"
