// The memo page on a signed-in window over the stand-in back end: its views, the folder menu,
// the editor, the answers of the service, the chat's memo action, and its screenshots.
#include "ai/MemoPage.h"
#include "ai/MemoRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"
#include "core/Startup.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/PopupMenu.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

using namespace testsupport;

namespace {

// Every visible toast text of the program's windows.
QStringList toastTexts()
{
    QStringList texts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QLabel *label : toastsOn(top))
            texts.append(label->text());
    }
    return texts;
}

QJsonObject memoRecord(int id, const QString &detail, const QString &date)
{
    return {{"memoId", id}, {"memoDetail", detail}, {"createDate", date}};
}

} // namespace

class TestMemoPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = nullptr;
    QList<std::pair<QString, QString>> boxes; // title, text of each message box run
    int boxAnswer = QMessageBox::Yes;
    int workId = 0;

    FakeBackend &backend() const { return fx->login.backend; }
    MemoPage *page() const { return w->findChild<MemoPage *>(); }
    QListWidget *folders() const { return fx->find<QListWidget>("memoFolderList"); }
    QListWidget *memos() const { return fx->find<QListWidget>("memoList"); }
    QStackedWidget *stack() const { return fx->find<QStackedWidget>("memoStack"); }
    QString title() const { return fx->find<QLabel>("memoTitleLabel")->text(); }
    int sent(const QByteArray &method, const QString &path) const
    {
        return backend().requestsTo(method, path).size();
    }
    QJsonObject lastBody(const QByteArray &method, const QString &path) const
    {
        const QList<RecordedRequest> requests = backend().requestsTo(method, path);
        return requests.isEmpty() ? QJsonObject() : requests.last().json();
    }
    // The page opened from its Discover tile, once the folders have come.
    void openFromTile()
    {
        QSignalSpy loaded(service, &NimService::memoFoldersLoaded);
        emit w->findChild<DiscoverWidget *>()->appActivated(1);
        QVERIFY(loaded.wait());
        settle(folders());
    }
    QListWidgetItem *folderRow(const QString &name) const
    {
        for (int i = 0; i < folders()->count(); ++i) {
            if (folders()->item(i)->data(Qt::UserRole + 1).toString() == name)
                return folders()->item(i);
        }
        return nullptr;
    }
    // Clicks land where the rows' widgets are once the list has placed them.
    static void settle(QListWidget *list)
    {
        QTRY_VERIFY(list->count() == 0 || list->itemWidget(list->item(0))->isVisible());
        QCoreApplication::processEvents();
    }
    // Opens a folder by its card and waits for its memos.
    void openFolder(const QString &name)
    {
        QListWidgetItem *row = folderRow(name);
        QVERIFY(row);
        QSignalSpy loaded(service, &NimService::memoListLoaded);
        QTest::mouseClick(folders()->itemWidget(row), Qt::LeftButton);
        QVERIFY(loaded.wait());
        settle(memos());
    }
    // Runs the folder menu of a row (null: the blank area) and hands it to `act`.
    bool folderMenu(QListWidgetItem *row, const std::function<void(QMenu *)> &act)
    {
        const QPoint at = row ? folders()->visualItemRect(row).center()
                              : QPoint(5, folders()->viewport()->height() - 5);
        return withPopupMenu([&] { page()->showMemoFolderMenu(at); }, act);
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        MainWindowSeams seams;
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes.append({box.windowTitle(), box.text()});
            return boxAnswer;
        };
        mainseams::set(seams);
    }
    void init()
    {
        FakeMemoBook &book = backend().memoBookOf(fx->account);
        book = FakeMemoBook();
        workId = 71;
        book.folders = {{workId, QStringLiteral("工作")}, {72, QStringLiteral("生活")}};
        book.memos = {{81, workId, "t", "s",
                       QStringLiteral("周一上午十点产品评审，带上新版交互稿和上周的用户反馈"),
                       QStringLiteral("2024-05-06T09:12:00")},
                      {82, workId, "t", "s", QStringLiteral("回邮件"),
                       QStringLiteral("2024-05-07T14:30:00")}};
        backend().clearFaults();
        boxes.clear();
        boxAnswer = QMessageBox::Yes;
        w = fx->freshWindow();
        QVERIFY(w);
        openFromTile();
        backend().clearRequests();
    }

    void card_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("shownDate");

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
    }
    void card()
    {
        QFETCH(QString, detail);
        QFETCH(QString, date);
        const memorules::MemoCard card =
            memorules::cardFor({{"memoId", 4}, {"memoDetail", detail}, {"createDate", date}});
        QTEST(card.title, "title");
        QTEST(card.preview, "preview");
        QTEST(card.date, "shownDate");
        QCOMPARE(card.memoId, 4);
    }

    void tileOpensTheFolderView()
    {
        QVERIFY(page()->isVisible());
        QCOMPARE(stack()->currentIndex(), 0);
        QCOMPARE(title(), QStringLiteral("备忘录"));
        QCOMPARE(folders()->count(), 2);
        const QStringList texts = [&] {
            QStringList all;
            for (QLabel *label : folders()->itemWidget(folderRow("工作"))->findChildren<QLabel *>())
                all.append(label->text());
            return all;
        }();
        QVERIFY2(texts.contains(QStringLiteral("2 条")), qPrintable(texts.join('|')));
        QVERIFY(fx->find<QPushButton>("addMemoFolderButton")->isVisible());
        QVERIFY(!fx->find<QPushButton>("newMemoButton")->isVisible());
    }

    void folderViewAndMemoView()
    {
        openFolder(QStringLiteral("工作"));
        QCOMPARE(stack()->currentIndex(), 1);
        QCOMPARE(title(), QStringLiteral("工作"));
        QCOMPARE(memos()->count(), 2);
        const RecordedRequest list = backend().requestsTo("GET", "/memo/memo-list").last();
        QCOMPARE(list.query.queryItemValue("pageSize"), QStringLiteral("50"));
        QCOMPARE(list.query.queryItemValue("folderId"), QString::number(workId));
        QVERIFY(fx->find<QPushButton>("newMemoButton")->isVisible());

        // Back: the folders again, loaded anew; back once more leaves the page.
        const int before = sent("GET", "/memo/folder-list");
        QTest::mouseClick(fx->find<QPushButton>("memoBackButton"), Qt::LeftButton);
        QCOMPARE(stack()->currentIndex(), 0);
        QCOMPARE(title(), QStringLiteral("备忘录"));
        QTRY_COMPARE(sent("GET", "/memo/folder-list"), before + 1);
        QTest::mouseClick(fx->find<QPushButton>("memoBackButton"), Qt::LeftButton);
        QVERIFY(!page()->isVisible());
    }

    void lateMemoListRefillsTheHiddenList()
    {
        openFolder(QStringLiteral("工作"));
        page()->goBack();
        emit service->memoListLoaded(QJsonArray{memoRecord(1, "迟到的", "")});
        QCOMPARE(stack()->currentIndex(), 0);
        QCOMPARE(memos()->count(), 1);
        QVERIFY(memos()->itemWidget(memos()->item(0))->findChild<QPushButton *>("memoEditButton"));
    }

    void failedLoadChangesNothing()
    {
        openFolder(QStringLiteral("工作"));
        backend().injectFault("GET", "/memo/memo-list", FakeReply::envelope(500, "忙"));
        backend().injectFault("GET", "/memo/folder-list", FakeReply::httpStatus(503));
        page()->loadMemoList();
        service->fetchMemoFolders();
        QTRY_COMPARE(sent("GET", "/memo/folder-list"), 1);
        QTest::qWait(50);
        QCOMPARE(memos()->count(), 2);
        QCOMPARE(folders()->count(), 2);
        QVERIFY(boxes.isEmpty());
    }

    void folderMenu_data()
    {
        QTest::addColumn<int>("folderId");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("a folder") << 5 << true;
        QTest::newRow("id 0") << 0 << false;
        QTest::newRow("id -1") << -1 << false;
    }
    void folderMenu()
    {
        QFETCH(int, folderId);
        emit service->memoFoldersLoaded(QJsonArray{
            QJsonObject{{"folderId", folderId}, {"memoDirName", "f"}, {"memoCount", 0}}});
        settle(folders());
        QStringList texts;
        QList<bool> states;
        QVERIFY(folderMenu(folders()->item(0), [&](QMenu *menu) {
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
        QVERIFY(!folderMenu(nullptr, [](QMenu *menu) { menu->close(); }));
        emit service->memoFoldersLoaded(QJsonArray());
        settle(folders());
        QCOMPARE(folders()->count(), 1);
        QVERIFY(!folderMenu(folders()->item(0), [](QMenu *menu) { menu->close(); }));
        // The empty row opens nothing either.
        QTest::mouseClick(folders()->viewport(), Qt::LeftButton, {},
                          folders()->visualItemRect(folders()->item(0)).center());
        QCOMPARE(stack()->currentIndex(), 0);
    }

    void renameToTheSameNameSends()
    {
        ModalDriver driver([](QDialog *dialog) { dialog->accept(); });
        QVERIFY(folderMenu(folderRow("工作"),
                           [](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("重命名")); }));
        QCOMPARE(driver.opened, 1);
        QTRY_COMPARE(sent("POST", "/memo/update-folder"), 1);
        const RecordedRequest request = backend().requestsTo("POST", "/memo/update-folder").last();
        QCOMPARE(request.query.queryItemValue("folderName", QUrl::FullyDecoded),
                 QStringLiteral("工作"));
        QCOMPARE(request.json().value("folderId").toInt(), workId);
    }

    void emptyFolderNameIsNotSent()
    {
        ModalDriver driver([](QDialog *dialog) {
            dialog->findChild<QLineEdit *>()->clear();
            dialog->accept();
        });
        QTest::mouseClick(fx->find<QPushButton>("addMemoFolderButton"), Qt::LeftButton);
        QCOMPARE(driver.opened, 1);
        ModalDriver named([](QDialog *dialog) {
            dialog->findChild<QLineEdit *>()->setText(QStringLiteral(" 新 & 夹 "));
            dialog->accept();
        });
        QTest::mouseClick(fx->find<QPushButton>("addMemoFolderButton"), Qt::LeftButton);
        QTRY_COMPARE(sent("POST", "/memo/add-folder"), 1);
        // Sent untrimmed; the success reloads the folders.
        QCOMPARE(lastBody("POST", "/memo/add-folder").value("folderName").toString(),
                 QStringLiteral(" 新 & 夹 "));
        QTRY_VERIFY(folderRow(QStringLiteral(" 新 & 夹 ")));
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
        QVERIFY(folderMenu(folderRow("生活"),
                           [](QMenu *menu) { chooseMenuEntry(menu, QStringLiteral("删除")); }));
        openFolder(QStringLiteral("工作"));
        QTest::mouseClick(
            memos()->itemWidget(memos()->item(0))->findChild<QPushButton *>("memoDeleteButton"),
            Qt::LeftButton);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0),
                 std::make_pair(QStringLiteral("删除文件夹"),
                                QStringLiteral("文件夹内的所有备忘录都将删除，确定？")));
        QCOMPARE(boxes.at(1),
                 std::make_pair(QStringLiteral("确认删除"), QStringLiteral("确定删除这条备忘？")));
        QTRY_COMPARE(sent("DELETE", "/memo/delete-folder/72"), yes ? 1 : 0);
        QTRY_COMPARE(sent("DELETE", "/memo/delete-memo/82"), yes ? 1 : 0);
        if (yes)
            QTRY_COMPARE(memos()->count(), 1);
        QTest::qWait(50);
        QCOMPARE(backend().memoBookOf(fx->account).memos.size(), yes ? 1 : 2);
    }

    void blankMemoIsRefused()
    {
        openFolder(QStringLiteral("工作"));
        bool stayedOpen = false;
        QStringList toasts;
        ModalDriver driver([&](QDialog *dialog) {
            dialog->findChild<QPlainTextEdit *>("memoEditField")->setPlainText(" \n\t ");
            QTest::mouseClick(dialog->findChild<QPushButton *>("memoSaveButton"), Qt::LeftButton);
            stayedOpen = dialog->isVisible();
            toasts = toastTexts();
        });
        QTest::mouseClick(fx->find<QPushButton>("newMemoButton"), Qt::LeftButton);
        QCOMPARE(driver.opened, 1);
        QVERIFY(stayedOpen);
        QVERIFY2(toasts.contains(QStringLiteral("内容不能为空")), qPrintable(toasts.join('|')));
        QTest::qWait(50);
        QCOMPARE(sent("POST", "/memo/add-memo"), 0);
    }

    void savingSendsTheOpenFolder()
    {
        openFolder(QStringLiteral("工作"));
        const int folderLoads = sent("GET", "/memo/folder-list");
        const int memoLoads = sent("GET", "/memo/memo-list");
        ModalDriver driver([](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("编辑备忘"));
            auto *field = dialog->findChild<QPlainTextEdit *>("memoEditField");
            QCOMPARE(field->toPlainText(), QStringLiteral("旧"));
            field->setPlainText(QStringLiteral("  新的内容 "));
            QTest::mouseClick(dialog->findChild<QPushButton *>("memoSaveButton"), Qt::LeftButton);
        });
        // The record names another folder: the open one is sent.
        page()->showMemoEditDialog({{"memoId", 82}, {"folderId", 72}, {"memoDetail", "旧"}});
        QTRY_COMPARE(sent("POST", "/memo/update-memo"), 1);
        const QJsonObject body = lastBody("POST", "/memo/update-memo");
        QCOMPARE(body.value("folderId").toInt(), workId);
        QCOMPARE(body.value("memoId").toInt(), 82);
        for (const char *key : {"memoTitle", "memoSummary", "memoDetail"})
            QCOMPARE(body.value(key).toString(), QStringLiteral("新的内容"));
        // Success reloads the folders and, in the memo view, the memos.
        QTRY_COMPARE(sent("GET", "/memo/folder-list"), folderLoads + 1);
        QTRY_COMPARE(sent("GET", "/memo/memo-list"), memoLoads + 1);
        QVERIFY(boxes.isEmpty());
    }

    void failedChangeShowsTheMessage()
    {
        backend().injectFault("POST", "/memo/add-folder", FakeReply::envelope(500, "名称重复"));
        service->addMemoFolder(QStringLiteral("工作"));
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first(),
                 std::make_pair(QStringLiteral("操作失败"), QStringLiteral("名称重复")));
        QTest::qWait(50);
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
        w->openConversation(fx->friends.at(0).accid);
        QVERIFY(nim::testing::waitForIdle());
        emit fx->find<MessageDisplayWidget>("messageView")
            ->messageAction(QStringLiteral("memo"), QStringLiteral("m1"),
                            QStringLiteral("记下这句"), false, QStringLiteral("text"));
        const QString toast =
            refused ? QStringLiteral("存备忘录失败") : QStringLiteral("已存入备忘录");
        QTRY_VERIFY2(toastTexts().contains(toast), qPrintable(toastTexts().join('|')));

        // Memos saved from a chat sit in no folder: a folder of id 0 lists them.
        emit w->findChild<DiscoverWidget *>()->appActivated(1);
        emit service->memoFoldersLoaded(
            QJsonArray{QJsonObject{{"folderId", 0}, {"memoDirName", "全部"}, {"memoCount", 0}}});
        settle(folders());
        openFolder(QStringLiteral("全部"));
        QStringList titles;
        for (int i = 0; i < memos()->count(); ++i) {
            for (QLabel *label : memos()->itemWidget(memos()->item(i))->findChildren<QLabel *>())
                titles.append(label->text());
        }
        QCOMPARE(titles.contains(QStringLiteral("记下这句")), !refused);
    }

    void screenshots()
    {
        QImage shot = saveScreenshot(page(), "memo-folders");
        QVERIFY(!shot.isNull());
        QCOMPARE(colorAt(shot, page(), page(), page()->width() - 4, page()->height() - 4),
                 QColor("#13151b"));

        openFolder(QStringLiteral("工作"));
        auto *add = fx->find<QPushButton>("newMemoButton");
        shot = saveScreenshot(page(), "memo-list");
        QCOMPARE(colorAt(shot, page(), add, add->width() / 2, 3), QColor("#4d7cff"));
        auto *remove =
            memos()->itemWidget(memos()->item(0))->findChild<QPushButton *>("memoDeleteButton");
        bool deleteColour = false;
        for (int x = 0; x < remove->width() && !deleteColour; ++x) {
            for (int y = 0; y < remove->height() && !deleteColour; ++y)
                deleteColour = colorAt(shot, page(), remove, x, y) == QColor("#FF6B6B");
        }
        QVERIFY(deleteColour);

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

NUVARIN_TEST_MAIN(TestMemoPage)
#include "tst_memopage.moc"
