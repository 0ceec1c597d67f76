#include "account/MePage.h"
#include "account/SettingsRules.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/AccountApi.h"
#include "core/TurnBudget.h"
#include "discover/CalendarWidget.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/PieceClock.h"
#include "support/Screenshot.h"
#include "support/StepsPerTurn.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

using namespace testsupport;

// The Me column and the settings items it opens in the content pane.
class TestMePage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Taken from fx in init() and not deleted here. cleanup() drops fx without clearing this
    // pointer, so use it only between the two.
    MainWindow *w = nullptr;
    // One "title|text" entry for each box that goes through the runMessageBox seam during the
    // current case.
    QStringList boxes;

    NimService *service() const { return NimService::instance(); }
    QStackedWidget *rightStack() const
    {
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"));
    }
    QStackedWidget *leftStack() const
    {
        return w->findChild<QStackedWidget *>(QStringLiteral("leftStack"));
    }
    MePage *mePage() const { return w->mePage(); }
    // Looked up anew on each call, so the answer changes as soon as another page is opened. Keep
    // the result in a QPointer if the page may be replaced.
    QWidget *content() const { return rightStack()->currentWidget(); }
    // Gives a null string when the shown page has no title label, as with the placeholder, so a
    // comparison with an expected title fails instead of crashing.
    QString contentTitle() const
    {
        auto *title = content()->findChild<QLabel *>(QStringLiteral("itemTitle"));
        return title ? title->text() : QString();
    }
    // Item pages in the content pane; a page already handed to deleteLater is out of it.
    int itemPages() const
    {
        int count = 0;
        for (int i = 0; i < rightStack()->count(); ++i) {
            // The title label is what marks a page as an item, which keeps the placeholder, the
            // chat and the calendar out of the count.
            if (rightStack()->widget(i)->findChild<QLabel *>(QStringLiteral("itemTitle")))
                ++count;
        }
        return count;
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void clickRow(const QString &tag)
    {
        // As a person reaches a row: on the shown page, once its rows are in.
        if (!mePage()->isVisible())
            w->switchMainPage(MainWindow::MePage);
        // The rows arrive over several turns, so a visible page may still lack the one looked for.
        TRY_VERIFY(mePage()->isBuilt());
        // A missing row leaves this helper but not the case that called it: the caller goes on
        // with whatever page was shown before.
        auto *row = mePage()->findChild<QPushButton *>(QStringLiteral("meRow_") + tag);
        QVERIFY2(row, qPrintable(tag));
        click(row);
    }
    QStringList toastTexts() const
    {
        QStringList texts;
        for (QLabel *toast : toastsOn(w))
            texts << toast->text();
        return texts;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        MainWindowSeams seams;
        // Answers No without showing anything, so a question asked this way is declined. Boxes
        // that do not pass through this seam, such as those of teen mode and account deletion,
        // need a ModalDriver in the case itself.
        seams.runMessageBox = [this](QMessageBox &box) {
            boxes << box.windowTitle() + "|" + box.text();
            return int(QMessageBox::No);
        };
        // A quit request does nothing, so a case cannot end the test process and the cases after
        // it.
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        mainseams::set(seams);
    }
    void init()
    {
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        // Cleared last, so that a box recorded while signing in or creating the window does not
        // count for the case.
        boxes.clear();
    }
    void cleanup() { fx.reset(); }

    // The expected letter is the first character of the nickname, or "?" when there is none. An
    // empty account turns into "--" after the label's prefix.
    void cardFallbacks_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("avatarUrl");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "?"
                               << "未知用户"
                               << "Nuvarin号: --";
        // The letter is "<", the first character as typed: the markup is neither stripped nor
        // interpreted before the letter is taken.
        QTest::newRow("markup stays text") << "<b>林</b>"
                                           << "lin_8"
                                           << ""
                                           << "<"
                                           << "<b>林</b>"
                                           << "Nuvarin号: lin_8";
        // The address is compared as text and never fetched, because the loader passed to the page
        // just records its arguments.
        QTest::newRow("with a picture") << "小林"
                                        << ""
                                        << "http://127.0.0.1:1/a.png"
                                        << "小"
                                        << "小林"
                                        << "Nuvarin号: --";
    }
    // A page built alone: the letter stays unless there is a picture to ask for.
    void cardFallbacks()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, account);
        QFETCH(QString, avatarUrl);
        QStringList fills;
        // Takes the place of the avatar loader and notes address, letter and size as one string,
        // so both the number of calls and their arguments can be compared.
        MePage page([&fills](QLabel *, const QString &url, const QString &text, int size) {
            fills << QStringLiteral("%1 %2 %3").arg(url, text).arg(size);
        });
        UserInfo user;
        user.nickname = nickname;
        user.account = account;
        user.avatarUrl = avatarUrl;
        page.setUser(user);
        // A label that is not set to plain text yields "rich", which matches no expected value.
        // This catches a label that holds the right string but would render the markup in it.
        const auto label = [&page](const char *name) {
            auto *found = page.findChild<QLabel *>(QLatin1String(name));
            return found->textFormat() == Qt::PlainText ? found->text() : QStringLiteral("rich");
        };
        QTEST(label("meAvatarLabel"), "letter");
        QTEST(label("meNameLabel"), "name");
        QTEST(label("meAccountLabel"), "number");
        QFETCH(QString, letter);
        // Without a picture the loader must not be called at all. With one it is called exactly
        // once, with the letter "小" to fall back on and a size of 56.
        QCOMPARE(fills, avatarUrl.isEmpty() ? QStringList()
                                            : QStringList{avatarUrl + " " + letter + " 56"});
    }

    // A long name or number ends in "…" inside the card instead of pushing the card wider.
    void longCardTextsStayInsideTheCard()
    {
        MePage page([](QLabel *, const QString &, const QString &, int) {});
        UserInfo user;
        user.nickname = QString(40, QChar(0x540D));
        user.account = QString(60, QLatin1Char('9'));
        page.setUser(user);
        page.resize(300, 700);
        page.show();
        // The geometry read below is meaningful only after the page has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *card = page.findChild<QWidget *>(QStringLiteral("profileCard"));
        QVERIFY(card);
        for (const char *name : {"meNameLabel", "meAccountLabel"}) {
            auto *label = page.findChild<QLabel *>(QLatin1String(name));
            // Mapped into the card's coordinates, since the label may sit in a nested widget and
            // its own position would then be relative to something else.
            const QRect inCard(label->mapTo(card, QPoint(0, 0)), label->size());
            QVERIFY2(card->rect().contains(inCard), name);
            // The full text is wider than the label, so text() still holds all of it and the
            // shortening happens when the label is painted.
            QVERIFY2(label->width() < label->fontMetrics().horizontalAdvance(label->text()), name);
        }
        QVERIFY(card->width() <= page.width());
    }

    // The first show builds the menu in slices of the turn's budget, every turn at least one row,
    // and ends with every row in its group, in order.
    void firstShowIsBuiltInSlices()
    {
        // Rows are counted against milliseconds below, which takes a row to cost one millisecond
        // of the fake clock. The extra one allows for a row that crosses the limit.
        constexpr qint64 kMostATurn = TurnSlice::kTurnMs + 1;
        FakeTurnClock clock;
        // Set up before the page exists, so that no row can be created unnoticed.
        PieceClock built(clock, QStringLiteral("^meRow_"));
        MePage page([](QLabel *, const QString &, const QString &, int) {});
        page.resize(300, 900);
        // Constructing and resizing the page builds no rows; the work starts with show().
        QVERIFY(built.pieces().isEmpty());
        StepsPerTurn piecesPerTurn(clock);
        page.show();
        // Read straight after show() with no event loop in between, so the first slice has to be
        // built inside show() itself.
        const qsizetype firstTurn = built.pieces().size();
        QVERIFY2(firstTurn >= TurnSlice::kTurnMs && firstTurn <= kMostATurn,
                 qPrintable(QString::number(firstTurn)));
        // The menu must not fit into one turn, or the slicing would go untested.
        QVERIFY(!page.isBuilt());
        TRY_VERIFY(page.isBuilt());
        QStringList inOrder;
        QList<int> groups;
        for (const settingsrules::MenuRow &row : settingsrules::meMenu()) {
            inOrder << QStringLiteral("meRow_%1").arg(QLatin1String(row.tag));
            // Adds one entry per run of equal group numbers: rows in groups 1, 1, 2 give the list
            // 1, 2 and so two cards. A group that came back after another would count twice.
            if (groups.isEmpty() || groups.last() != row.group)
                groups << row.group;
        }
        QCOMPARE(built.pieces(), inOrder);
        const QList<QWidget *> cards = page.findChildren<QWidget *>(QStringLiteral("meGroupCard"));
        QCOMPARE(cards.size(), groups.size());
        QStringList shownInOrder;
        // The check above covers the order of creation. This walk covers the order in the layouts,
        // where a row could still sit in the wrong card or place.
        for (QWidget *card : cards) {
            for (int i = 0; i < card->layout()->count(); ++i) {
                // Null for layout items that are not widgets, such as spacers, hence the test
                // before the name is read.
                QWidget *row = card->layout()->itemAt(i)->widget();
                if (row && row->objectName().startsWith(QLatin1String("meRow_")))
                    shownInOrder << row->objectName();
            }
        }
        QCOMPARE(shownInOrder, inOrder);
        QVERIFY2(piecesPerTurn.most() <= kMostATurn,
                 qPrintable(QString::number(piecesPerTurn.most())));
        settlePosted();
        const QImage shot = saveScreenshot(&page, QStringLiteral("me-built-in-slices"));
        QVERIFY(!shot.isNull());
        QWidget *card = cards.at(1);
        QVERIFY(cards.constLast()->isVisible());
        // Samples the second card half way down and six pixels in from its right edge, away from
        // the rounded corners and the start of the rows.
        QCOMPARE(colorAt(shot, &page, card, card->width() - 6, card->height() / 2),
                 QColor("#171a22"));
    }

    // "菜单" shows the Me column, with the placeholder in the content pane until an item opens.
    void menuButtonShowsTheMePage()
    {
        click(w->findChild<QToolButton *>(QStringLiteral("menuNavBtn")));
        QCOMPARE(leftStack()->currentWidget(), mePage());
        // The enum value doubles as the index in the left stack, so the order in which pages are
        // added there must match the enum.
        QCOMPARE(leftStack()->indexOf(mePage()), int(MainWindow::MePage));
        QCOMPARE(content()->objectName(), QStringLiteral("settingsPlaceholderPage"));
        QCOMPARE(mePage()->findChild<QLabel *>(QStringLiteral("meNameLabel"))->text(),
                 fx->account.nickname);
    }

    void rowsOpenTheirItems_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("title");
        // Keyed by tag and not by position, so the menu can be reordered without touching this
        // table.
        const QMap<QString, QString> built = {
            {"member_center", "会员中心"},     {"message_notice", "消息通知"},
            {"general_setting", "通用设置"},   {"chat_background", "聊天背景"},
            {"pc_automation", "PC自动化助手"}, {"teen_mode", "青少年模式"},
            {"feedback", "意见反馈"},          {"customer_service", "客服中心"},
            {"about", "关于Nuvarin"},          {"delete_account", "账号注销"},
            {"set_account", "Nuvarin号设置"},  {"bind_manage", "账号绑定"},
            {"device_manage", "设备管理"},     {"change_password", "修改密码"},
            {"real_name_auth", "实名认证"},    {"my_qrcode", "我的二维码"},
        };
        // A row added to the menu without a title here stops the case at this point. A renamed tag
        // keeps the size equal but gets an empty expected title, which fails when its page opens.
        QCOMPARE(built.size(), settingsrules::meMenu().size());
        for (const settingsrules::MenuRow &row : settingsrules::meMenu()) {
            const QString tag = QLatin1String(row.tag);
            QTest::newRow(row.tag) << tag << built.value(tag);
        }
        // The empty tag selects the profile card, which is a button of its own and not a menu row.
        QTest::newRow("profile card") << ""
                                      << "个人信息";
    }
    void rowsOpenTheirItems()
    {
        QFETCH(QString, tag);
        QFETCH(QString, title);
        // Puts a chat into the content pane first, so the item has to replace a page in use and
        // not just the placeholder.
        w->openConversation(fx->friends.at(0).accid);
        click(w->findChild<QToolButton *>(QStringLiteral("menuNavBtn")));
        if (tag.isEmpty())
            click(mePage()->findChild<QPushButton *>(QStringLiteral("profileCard")));
        else
            clickRow(tag);
        QCOMPARE(contentTitle(), title);
        QCOMPARE(leftStack()->currentWidget(), mePage());
        QCOMPARE(itemPages(), 1);
    }

    // One item page at a time; the pane's other pages stay.
    void oneItemPageBesideTheOthers()
    {
        w->openConversation(fx->friends.at(0).accid);
        w->showCalendarPage();
        auto *calendar = w->findChild<CalendarWidget *>();
        w->switchMainPage(MainWindow::MePage);
        QWidget *placeholder = content();
        QCOMPARE(placeholder->objectName(), QStringLiteral("settingsPlaceholderPage"));
        // The same item comes twice with another in between, so the count has to hold at one both
        // when the tag changes and when an earlier one returns.
        const QStringList tags = {"about", "feedback", "about"};
        QPointer<QWidget> first;
        for (const QString &tag : tags) {
            clickRow(tag);
            if (!first)
                first = content();
        }
        QCOMPARE(contentTitle(), QStringLiteral("关于Nuvarin"));
        QCOMPARE(itemPages(), 1);
        // The page left the stack at once, as the count shows, but is destroyed later, so this has
        // to wait.
        TRY_VERIFY(!first);
        // Being alive is not enough: indexOf() gives -1 for a page that was taken out of the stack
        // while its object still exists.
        for (QWidget *page : {w->findChild<QWidget *>(QStringLiteral("emptyPage")),
                              w->findChild<QWidget *>(QStringLiteral("chatPage")),
                              static_cast<QWidget *>(calendar), placeholder})
            QVERIFY2(rightStack()->indexOf(page) >= 0, qPrintable(page->objectName()));
        // The Me tab shows the placeholder again, the item page stays for the next opening.
        click(w->findChild<QToolButton *>(QStringLiteral("chatNavBtn")));
        w->switchMainPage(MainWindow::MePage);
        QCOMPARE(content(), placeholder);
        QCOMPARE(itemPages(), 1);
    }

    // A row inside an item page that opens another item: the page whose button is being clicked
    // lives until the click is over.
    void rowInsideAnItemOpensAnother()
    {
        w->openSettingsItem(QStringLiteral("about"));
        QPointer<QWidget> about = content();
        auto *row = new QPushButton(QStringLiteral("row"), about);
        QPointer<QPushButton> alive(row);
        bool rowAliveAfterOpen = false;
        // With the page as context, the connection ends when the page is destroyed.
        connect(row, &QPushButton::clicked, about, [&] {
            w->openSettingsItem(QStringLiteral("feedback"));
            // Measured inside the click handler, right after the other item opened. Deleting the
            // page on the spot would destroy the button while its own signal is still being
            // delivered. isEnabled() also turns false if a parent is disabled, so it covers the
            // page as well.
            rowAliveAfterOpen = !alive.isNull() && alive->isEnabled();
        });
        // A child added to a page that is already visible stays hidden until it is shown
        // explicitly.
        row->show();
        click(row);
        QVERIFY(rowAliveAfterOpen);
        QCOMPARE(contentTitle(), QStringLiteral("意见反馈"));
        TRY_VERIFY(!about);
        QCOMPARE(itemPages(), 1);
    }

    void deviceAndBindingResults()
    {
        // The pages watch their results from the moment they are built.
        w->openSettingsItem(QStringLiteral("device_manage"));
        QPointer<QWidget> devices = content();
        QWidget *shownDuringEmit = nullptr;
        // Connected after the page's own handler, and slots run in connection order, so this sees
        // the pane as that handler left it. The context is the old page, so the observer
        // disappears with it and the later success does not overwrite the value.
        connect(service(), &NimService::deviceOperationResult, devices,
                [&] { shownDuringEmit = content(); });

        // A failure is told and changes nothing.
        emit service()->account()->deviceOperationResult(false, QStringLiteral("下线失败"));
        QCOMPARE(toastTexts(), QStringList{"下线失败"});
        // Gives a rebuild that was merely queued the time to happen; without the wait, the
        // unchanged page would prove nothing.
        QTest::qWait(20);
        QCOMPARE(content(), devices.data());

        // A success rebuilds the page once the handler has returned.
        emit service()->account()->deviceOperationResult(true, QStringLiteral("<i>设备已下线</i>"));
        QCOMPARE(shownDuringEmit, devices.data());
        QCOMPARE(content(), devices.data());
        QCOMPARE(toastTexts().last(), QStringLiteral("<i>设备已下线</i>"));
        TRY_VERIFY(content() != devices.data());
        QCOMPARE(contentTitle(), QStringLiteral("设备管理"));
        TRY_VERIFY(!devices);
        // The old page's handlers went with it: the rebuilt page answers once.
        QPointer<QWidget> rebuilt = content();
        emit service()->account()->deviceOperationResult(true, QStringLiteral("设备已解绑"));
        // A handler left over from the old page would raise a second toast with the same text.
        QCOMPARE(toastTexts().count(QStringLiteral("设备已解绑")), 1);
        TRY_VERIFY(!rebuilt);
        QCOMPARE(contentTitle(), QStringLiteral("设备管理"));

        w->openSettingsItem(QStringLiteral("bind_manage"));
        QPointer<QWidget> bindings = content();
        emit service()->account()->bindCodeSent(false, QStringLiteral("发送失败"));
        emit service()->account()->bindCodeSent(true, QStringLiteral("验证码已发送"));
        emit service()->account()->bindResult(true, QStringLiteral("手机号绑定成功"));
        // Compares the last three toasts, because those of the device page may still be on the
        // window.
        QCOMPARE(toastTexts().mid(toastTexts().size() - 3),
                 (QStringList{"发送失败", "验证码已发送", "手机号绑定成功"}));
        TRY_VERIFY(!bindings);
        QCOMPARE(contentTitle(), QStringLiteral("账号绑定"));
    }

    // The real-name gate opens its item now that items have pages.
    void realNameGateOpensItsItem()
    {
        // Changed after the window was built, so the gate has to read the current user when the
        // entry is activated and not a copy taken earlier.
        service()->currentUser.riskValue = 100;
        service()->currentUser.approveStatus = false;
        w->switchMainPage(MainWindow::DiscoverPage);
        emit w->discoverPage()->appActivated(8);
        QCOMPARE(contentTitle(), QStringLiteral("实名认证"));
        QCOMPARE(leftStack()->currentWidget(), mePage());
    }

    void globalBackgroundButtonOpensTheDialog()
    {
        clickRow(QStringLiteral("chat_background"));
        QWidget *over = nullptr;
        // Must be in place before the click, which does not return until the modal dialog has
        // closed.
        ModalDriver driver([&over](QDialog *dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("全局聊天背景"));
            // Climbs from the dialog's parent to its top-level window, so a dialog parented to the
            // item page also counts as lying over the main window.
            over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        });
        click(content()->findChild<QPushButton *>(QStringLiteral("globalBackgroundButton")));
        QCOMPARE(driver.opened, 1);
        QCOMPARE(over, w);
    }

    void feedbackStaysWithItsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("toasts");
        const QStringList told{"当前版本暂不能提交反馈，内容已为您保留"};
        QTest::newRow("text") << "搜索太慢" << told;
        // Blanks count as text and get the same answer; the field has to be truly empty for the
        // page to stay silent.
        QTest::newRow("blanks") << "   " << told;
        QTest::newRow("empty") << "" << QStringList();
    }
    void feedbackStaysWithItsText()
    {
        QFETCH(QString, text);
        clickRow(QStringLiteral("feedback"));
        auto *edit = content()->findChild<QTextEdit *>(QStringLiteral("feedbackEdit"));
        edit->setPlainText(text);
        // Remembers how many requests were made so far, so that the loop below looks at those made
        // after the click.
        const int requests = fx->login.backend.requests().size();
        click(content()->findChild<QPushButton *>(QStringLiteral("feedbackSubmit")));
        QTEST(toastTexts(), "toasts");
        QCOMPARE(edit->toPlainText(), text);
        QTest::qWait(100);
        for (const RecordedRequest &request : fx->login.backend.requests().mid(requests)) {
            QVERIFY2(!request.path.contains(QLatin1String("feedback")), qPrintable(request.path));
            // Blank and empty texts are left out, since spaces may occur in any body and an empty
            // string is contained in all of them.
            QVERIFY(text.trimmed().isEmpty() || !request.body.contains(text.toUtf8()));
        }
    }

    // The simple pages answer with boxes and toasts and keep no state.
    void simplePagesAnswerLocally()
    {
        clickRow(QStringLiteral("message_notice"));
        QList<QCheckBox *> switches = content()->findChildren<QCheckBox *>();
        QCOMPARE(switches.size(), 5);
        click(switches.first());
        QVERIFY(!switches.first()->isChecked());
        // Opening the item again builds a new page, and its switches are all on again: the one
        // turned off above was not remembered.
        clickRow(QStringLiteral("message_notice"));
        for (QCheckBox *box : content()->findChildren<QCheckBox *>())
            QVERIFY(box->isChecked());

        clickRow(QStringLiteral("teen_mode"));
        {
            // The block ends this driver before the deletion boxes appear, so each driver counts
            // and checks its own dialog.
            ModalDriver driver([](QDialog *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                QCOMPARE(box->windowTitle() + "|" + box->text(),
                         QStringLiteral("提示|青少年模式已开启"));
            });
            click(content()->findChild<QCheckBox *>(QStringLiteral("teenModeSwitch")));
            QCOMPARE(driver.opened, 1);
        }

        clickRow(QStringLiteral("delete_account"));
        // Presses the given button from inside the driver's callback, while the click on the
        // delete button is still waiting for the box to close.
        const auto answerDelete = [this](QMessageBox::StandardButton answer) {
            ModalDriver driver([answer](QDialog *dialog) {
                auto *box = qobject_cast<QMessageBox *>(dialog);
                QCOMPARE(box->windowTitle(), QStringLiteral("确认注销"));
                box->button(answer)->click();
            });
            click(content()->findChild<QPushButton *>(QStringLiteral("deleteAccountButton")));
            QCOMPARE(driver.opened, 1);
        };
        answerDelete(QMessageBox::No);
        // An empty list also shows that the notice and teen mode steps before it raised no toast.
        QCOMPARE(toastTexts(), QStringList());
        answerDelete(QMessageBox::Yes);
        QCOMPARE(toastTexts(), QStringList{"账号注销功能开发中..."});
    }

    // No leaves the login, the backgrounds and the window as they were.
    void logoutAnsweredNo()
    {
        // Counted beforehand, so the comparison holds whatever requests the sign-in made.
        const int logouts = fx->login.requestCount("GET", "/user-logout");
        click(mePage()->findChild<QPushButton *>(QStringLiteral("logoutButton")));
        QCOMPARE(boxes, QStringList{"退出|确定要退出登录吗？"});
        // Leaves time for a logout request to reach the backend, so that its absence means
        // something.
        QTest::qWait(50);
        QCOMPARE(fx->login.requestCount("GET", "/user-logout"), logouts);
        QVERIFY(service()->currentUser.loggedIn);
        QVERIFY(w->isVisible());
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so the generated moc
// file has to be included after it.
NUVARIN_TEST_MAIN(TestMePage)
#include "tst_mepage.moc"
