#include "account/PaymentFlow.h"
#include "account/RechargeDialog.h"
#include "account/WalletApi.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace testsupport;

namespace {

const QString kOrderPath = QStringLiteral("/assets/order/create-pc-coin/");
const QString kBalancePath = QStringLiteral("/user/assets/info");
const QString kPacksPath = QStringLiteral("/assets/order/coin-amt-configs");
const QString kDefaultPhone = QStringLiteral("/13800000000"); // the end of an order's path

struct Box
{
    QString title;
    QString text;
};

// The seams of a wallet dialog, recording what it asks of the person and the desktop; payment
// pages go into a folder of the test's own.
struct Desktop
{
    Desktop()
    {
        seams.runBox = [this](QMessageBox &box) {
            boxes.append({box.windowTitle(), box.text()});
            return int(QMessageBox::Ok);
        };
        seams.openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        seams.folder = temp.path() + QStringLiteral("/payment");
    }
    QTemporaryDir temp;
    PaymentSeams seams;
    QList<Box> boxes;
    QList<QUrl> opened;
};

// A signed-in service whose wallet answers come from a script; the user's name is a phone.
struct WalletFixture : SignedInScriptedService
{
    WalletFixture()
    {
        service.walletOrigin = QStringLiteral("http://wallet.test");
        service.currentUser.username = QStringLiteral("13800000000");
    }
    RechargeDialog *open()
    {
        auto *dialog =
            new RechargeDialog(service.wallet(), service.currentUser.username, desktop.seams);
        dialog->show();
        return dialog;
    }
    Desktop desktop;
};

// The cards still shown, in grid order.
QList<QWidget *> cardsOf(QDialog *dialog)
{
    QList<QWidget *> shown;
    const QList<QWidget *> cards = dialog->findChildren<QWidget *>(QStringLiteral("rechargeCard"));
    for (QWidget *card : cards) {
        if (card->isVisible())
            shown.append(card);
    }
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) {
        return std::make_pair(a->y(), a->x()) < std::make_pair(b->y(), b->x());
    });
    return shown;
}

QString labelText(QDialog *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name))->text();
}

void clickCard(QWidget *card)
{
    QTest::mouseClick(card->findChild<QPushButton *>(), Qt::LeftButton);
}

void clickPay(QDialog *dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("rechargePay")),
                      Qt::LeftButton);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool near(const QColor &colour, const QColor &want)
{
    return qAbs(colour.red() - want.red()) < 8 && qAbs(colour.green() - want.green()) < 8 &&
           qAbs(colour.blue() - want.blue()) < 8;
}

// Whether any pixel of the widget's rectangle in the picture is near the colour: text strokes.
bool drawnWith(const QImage &shot, QWidget *root, QWidget *widget, const QColor &want)
{
    for (int y = 0; y < widget->height(); ++y) {
        for (int x = 0; x < widget->width(); ++x) {
            if (near(colorAt(shot, root, widget, x, y), want))
                return true;
        }
    }
    return false;
}

} // namespace

// The coin recharge dialog: what it offers, what it checks before ordering, the payment page it
// writes and opens, and that nothing reaches it once it is closed.
class TestRechargeDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startup::mapWindowsFonts(); }
    void cleanup() { clock::reset(); }

    void withoutBackEnd()
    {
        WalletFixture fx;
        QSignalSpy answered(fx.manager, &QNetworkAccessManager::finished);
        QPointer<RechargeDialog> dialog = fx.open();
        QCOMPARE(dialog->packs().size(), 9);
        QCOMPARE(cardsOf(dialog).size(), 9);
        QCOMPARE(dialog->selectedType(), QStringLiteral("type_6"));
        QCOMPARE(labelText(dialog, "rechargeSelection"), QStringLiteral("已选：¥6 → 103 金币"));
        QCOMPARE(labelText(dialog, "rechargeBalance"), QStringLiteral("..."));
        // A failed balance reads as a failure, not as an empty wallet.
        TRY_COMPARE(labelText(dialog, "rechargeBalance"), QStringLiteral("获取失败"));
        TRY_COMPARE(fx.manager->countSent(kPacksPath), 1);
        // Every failed answer is in, and the cards stay.
        TRY_COMPARE(answered.size(), fx.manager->sent.size());
        QCOMPARE(cardsOf(dialog).size(), 9);
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("rechargePhone"))->text(),
                 QStringLiteral("13800000000"));
        delete dialog;
    }

    void standInPacks()
    {
        FakeAccount account = accountFor(711, QStringLiteral("13800000711"));
        LiveService live(account);
        QVERIFY(live.listening);
        live.backend.walletOf(account) = FakeBackend::demoWallet();
        QVERIFY(live.signIn(account.username, account.password));
        live.service.walletOrigin = live.backend.baseUrl().section(QLatin1Char('/'), 0, 2);
        Desktop desktop;
        QPointer<RechargeDialog> dialog = new RechargeDialog(
            live.service.wallet(), live.service.currentUser.username, desktop.seams);
        dialog->show();

        TRY_COMPARE(labelText(dialog, "rechargeBalance"), QStringLiteral("1280"));
        TRY_COMPARE(dialog->packs().size(), 4);
        TRY_COMPARE(cardsOf(dialog).size(), 4);
        const QList<QWidget *> cards = cardsOf(dialog);
        QCOMPARE(cards.at(0)->y(), cards.at(2)->y());
        QVERIFY(cards.at(3)->y() > cards.at(2)->y());
        QCOMPARE(cards.at(3)->x(), cards.at(0)->x());
        QCOMPARE(dialog->selectedType(), QStringLiteral("type_6"));
        QCOMPARE(labelText(dialog, "rechargeSelection"), QStringLiteral("已选：¥6 → 103 金币"));
        QVERIFY(cards.at(1)->findChildren<QLabel *>().at(2)->text() == QStringLiteral("¥12"));

        // The order reaches the stand-in and its page opens.
        clickCard(cards.at(3));
        clickPay(dialog);
        TRY_COMPARE(desktop.opened.size(), 1);
        QCOMPARE(live.backend.walletOf(account).orders,
                 QStringList{QStringLiteral("type_128/13800000711")});
        TRY_VERIFY(!dialog);
    }

    void phoneRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning"); // empty: the order goes out
        QTest::newRow("blanks around a good number") << " 13912345678\t" << "";
        QTest::newRow("empty") << "" << "请输入手机号";
        QTest::newRow("blanks only") << "   " << "请输入手机号";
        QTest::newRow("starts with 2") << "23912345678" << "请输入正确的手机号";
        QTest::newRow("ten digits") << "1391234567" << "请输入正确的手机号";
        QTest::newRow("twelve digits") << "139123456789" << "请输入正确的手机号";
        QTest::newRow("letters after the 1") << "1abcdefghij" << "请输入正确的手机号";
        QTest::newRow("a slash at the end") << "1380000000/" << "请输入正确的手机号";
        QTest::newRow("full-width digits") << "１３９１２３４５６７８" << "请输入正确的手机号";
        QTest::newRow("Arabic-Indic digits") << "1٣٩١٢٣٤٥٦٧٨" << "请输入正确的手机号";
    }
    void phoneRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        WalletFixture fx;
        fx.manager->respond(QStringLiteral("/13912345678"), ScriptedResponse::pending());
        QPointer<RechargeDialog> dialog = fx.open();
        dialog->findChild<QLineEdit *>(QStringLiteral("rechargePhone"))->setText(typed);
        clickPay(dialog);
        QTest::qWait(20);
        auto *pay = dialog->findChild<QPushButton *>(QStringLiteral("rechargePay"));
        if (warning.isEmpty()) {
            QVERIFY(fx.desktop.boxes.isEmpty());
            TRY_COMPARE(fx.manager->sent.last().path(),
                        QStringLiteral("/app-prod/app-api/assets/order/create-pc-coin/type_6/"
                                       "13912345678"));
            QVERIFY(!pay->isEnabled());
            QCOMPARE(pay->text(), QStringLiteral("提交中..."));
        } else {
            TRY_COMPARE(fx.desktop.boxes.size(), 1);
            QCOMPARE(fx.desktop.boxes.first().title, QStringLiteral("提示"));
            QCOMPARE(fx.desktop.boxes.first().text, warning);
            QCOMPARE(fx.manager->countSent(QStringLiteral("13912345678")), 0);
            for (const SentRequest &sent : std::as_const(fx.manager->sent))
                QVERIFY2(!sent.path().contains(kOrderPath), qPrintable(sent.path()));
            QVERIFY(pay->isEnabled());
        }
        delete dialog;
    }

    void selectingACard()
    {
        WalletFixture fx;
        QPointer<RechargeDialog> dialog = fx.open();
        const QList<QWidget *> cards = cardsOf(dialog);
        clickCard(cards.at(2));
        QCOMPARE(labelText(dialog, "rechargeSelection"), QStringLiteral("已选：¥68 → 1386 金币"));
        QCOMPARE(dialog->selectedType(), QStringLiteral("type_68"));
        for (int i = 0; i < cards.size(); ++i)
            QCOMPARE(cards.at(i)->styleSheet().contains(QLatin1String("rgba(77,124,255,0.15)")),
                     i == 2);
        delete dialog;
    }

    // The pay text lands byte for byte in a new page beside no older one, in a folder for the
    // user alone; a file already under the page's name is neither written nor followed.
    void paidOrder()
    {
        WalletFixture fx;
        const QString folder = fx.desktop.seams.folder;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther));
        clock::setNow(QDateTime::fromMSecsSinceEpoch(1765000000123));
        const QString outside = fx.desktop.temp.filePath(QStringLiteral("outside.txt"));
        QFile(outside).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/brellonpay_1765000000123.html")));
        QFile older(folder + QStringLiteral("/brellonpay_1.html"));
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.close();
        QFile other(folder + QStringLiteral("/notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();

        const QString pay = QStringLiteral("<form action='https://pay.test/a?b=1&c=2'>支付 “宝”</form>");
        fx.manager->respond(kDefaultPhone,
                            ScriptedResponse::json(QJsonObject{
                                {QStringLiteral("code"), 200},
                                {QStringLiteral("data"),
                                 QJsonObject{{QStringLiteral("payInfo"), pay}}}}));
        QPointer<RechargeDialog> dialog = fx.open();
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        clickPay(dialog);
        TRY_COMPARE(fx.desktop.opened.size(), 1);
        const QString page = fx.desktop.opened.first().toLocalFile();
        QCOMPARE(page, folder + QStringLiteral("/brellonpay_1765000000123_2.html"));
        QCOMPARE(readFile(page),
                 QByteArray("<!DOCTYPE html><html><head><meta charset='utf-8'><title>支付</title>"
                            "</head><body>") +
                     pay.toUtf8() + QByteArray("</body></html>"));
        QCOMPARE(readFile(outside), QByteArray());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System),
                 (QStringList{QStringLiteral("brellonpay_1765000000123_2.html"),
                              QStringLiteral("notes.txt")}));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
        QCOMPARE(fx.desktop.boxes.size(), 1);
        QCOMPARE(fx.desktop.boxes.first().title, QStringLiteral("支付"));
        QCOMPARE(fx.desktop.boxes.first().text,
                 QStringLiteral("已打开支付页面，请在浏览器中完成支付。"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        TRY_VERIFY(!dialog);
    }

    void failures_data()
    {
        QTest::addColumn<int>("kind"); // 0 refused order, 1 network error, 2 unwritable folder
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("back end refuses") << 0 << "支付失败" << "<b>档位已下架</b>";
        QTest::newRow("network error") << 1 << "支付失败" << "网络错误: ";
        QTest::newRow("page cannot be written")
            << 2 << "支付失败" << "支付页面无法保存，请稍后重试。";
    }
    // A failed order keeps the dialog and what was typed, and the button is usable again.
    void failures()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        WalletFixture fx;
        if (kind == 0)
            fx.manager->respond(QStringLiteral("/13912345678"),
                                body("{\"code\":500,\"msg\":\"<b>档位已下架</b>\"}"));
        else if (kind == 1)
            fx.manager->respond(QStringLiteral("/13912345678"), ScriptedResponse::networkError(
                                                           QNetworkReply::ConnectionRefusedError));
        else
            fx.manager->respond(QStringLiteral("/13912345678"),
                                body("{\"code\":0,\"data\":{\"payInfo\":\"P\"}}"));
        if (kind == 2) {
            // The folder's place is taken by a file.
            QFile blocker(fx.desktop.seams.folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QPointer<RechargeDialog> dialog = fx.open();
        auto *phone = dialog->findChild<QLineEdit *>(QStringLiteral("rechargePhone"));
        phone->setText(QStringLiteral(" 13912345678 "));
        clickCard(cardsOf(dialog).at(1));
        clickPay(dialog);
        TRY_COMPARE(fx.desktop.boxes.size(), 1);
        QCOMPARE(fx.desktop.boxes.first().title, title);
        QVERIFY2(fx.desktop.boxes.first().text.startsWith(text),
                 qPrintable(fx.desktop.boxes.first().text));
        QTest::qWait(20);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(fx.desktop.opened.isEmpty());
        auto *pay = dialog->findChild<QPushButton *>(QStringLiteral("rechargePay"));
        QVERIFY(pay->isEnabled());
        QCOMPARE(pay->text(), QStringLiteral("立即支付"));
        QCOMPARE(phone->text(), QStringLiteral(" 13912345678 "));
        QCOMPARE(dialog->selectedType(), QStringLiteral("type_12"));
        delete dialog;
    }

    // Answers that come after the dialog closed: the balance, the packs and a paid order.
    void answersAfterClosing()
    {
        WalletFixture fx;
        fx.manager->respond(kBalancePath, ScriptedResponse::pending());
        fx.manager->respond(kPacksPath, ScriptedResponse::pending());
        fx.manager->respond(kDefaultPhone, ScriptedResponse::pending());
        QPointer<RechargeDialog> dialog = fx.open();
        clickPay(dialog);
        TRY_COMPARE(fx.manager->sent.size(), 3);
        dialog->reject();
        TRY_VERIFY(!dialog);

        QSignalSpy balance(&fx.service, &NimService::walletBalanceLoaded);
        QSignalSpy order(&fx.service, &NimService::rechargeOrderCreated);
        fx.manager->finishPending(
            body("{\"code\":200,\"data\":{\"payInfo\":\"P\",\"coinBalance\":5,"
                 "\"type_1\":{\"payAmt\":\"1\",\"coin\":\"1\"}}}"));
        TRY_COMPARE(order.size(), 1);
        QCOMPARE(balance.size(), 1);
        QTest::qWait(20);
        QVERIFY(fx.desktop.opened.isEmpty());
        QVERIFY(fx.desktop.boxes.isEmpty());
        QVERIFY(!QFileInfo::exists(fx.desktop.seams.folder));
    }

    // Only the first balance answer counts: a failure after a success leaves the figure.
    void balanceAnswersOnce()
    {
        WalletFixture fx;
        fx.manager->respond(kBalancePath, body("{\"code\":200,\"data\":{\"coinBalance\":42}}"));
        QPointer<RechargeDialog> dialog = fx.open();
        TRY_COMPARE(labelText(dialog, "rechargeBalance"), QStringLiteral("42"));
        emit fx.service.wallet()->walletBalanceFailed(QStringLiteral("网络错误"));
        emit fx.service.wallet()->walletBalanceLoaded(7, 0);
        QCOMPARE(labelText(dialog, "rechargeBalance"), QStringLiteral("42"));
        delete dialog;
    }

    void memberOrder_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("payInfo");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("page");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("pay text") << true << "<form>M</form>" << "支付"
                                  << "已打开支付页面，请在浏览器中完成支付。" << true << true;
        QTest::newRow("no pay text") << true << "" << "成功" << "订单已创建，请在App内完成支付。"
                                     << false << true;
        QTest::newRow("failed") << false << "" << "购买失败" << "会员已开通" << false << false;
    }
    // The membership order's answer, as the purchase dialog receives it.
    void memberOrder()
    {
        QFETCH(bool, success);
        QFETCH(QString, payInfo);
        Desktop desktop;
        QDialog dialog;
        QPushButton confirm(QStringLiteral("提交中..."), &dialog);
        confirm.setEnabled(false);
        dialog.show();
        paymentflow::onMemberOrderCreated(desktop.seams, &dialog, &confirm, success, payInfo,
                                          success ? QStringLiteral("订单创建成功")
                                                  : QStringLiteral("会员已开通"));
        QVERIFY(confirm.isEnabled());
        QCOMPARE(confirm.text(), QStringLiteral("确认购买"));
        QCOMPARE(desktop.boxes.size(), 1);
        QTEST(desktop.boxes.first().title, "title");
        QTEST(desktop.boxes.first().text, "text");
        QTEST(desktop.opened.size() == 1, "page");
        if (!desktop.opened.isEmpty())
            QVERIFY(readFile(desktop.opened.first().toLocalFile()).contains("<body><form>M</form></body>"));
        QFETCH(bool, accepted);
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog.isVisible(), !accepted);
    }

    // The window's entry: a modal dialog on the window, answered through the window's seams,
    // its page in the payment folder, and gone once it has closed.
    void fromWindow()
    {
        QStringList boxes;
        QList<QUrl> opened;
        MainWindowSeams seams;
        seams.runMessageBox = [&boxes](QMessageBox &box) {
            boxes << box.windowTitle();
            return int(QMessageBox::Ok);
        };
        seams.openUrl = [&opened](const QUrl &url) {
            opened << url;
            return true;
        };
        seams.quit = [] {};
        seams.trayAvailable = [] { return false; };
        mainseams::set(seams);
        MainWindowFixture fx;
        fx.login.backend.walletOf(fx.account) = FakeBackend::demoWallet();
        QVERIFY(fx.signIn());
        MainWindow *w = fx.createWindow();
        QVERIFY(w);
        NimService::instance()->walletOrigin =
            fx.login.backend.baseUrl().section(QLatin1Char('/'), 0, 2);

        QPointer<QDialog> shown;
        ModalDriver driver(QList<ModalDriver::Step>{
            {[](QDialog *d) {
                 auto *balance = d->findChild<QLabel *>(QStringLiteral("rechargeBalance"));
                 return qobject_cast<RechargeDialog *>(d) && balance &&
                        balance->text() == QLatin1String("1280");
             },
             [&shown](QDialog *d) {
                 shown = d;
                 clickPay(d);
             }}});
        w->showRechargeDialog();
        QVERIFY(driver.finished());
        QVERIFY(w->findChildren<RechargeDialog *>().isEmpty());
        QVERIFY(!shown);
        QCOMPARE(boxes, QStringList{QStringLiteral("支付")});
        QCOMPARE(opened.size(), 1);
        QCOMPARE(QFileInfo(opened.first().toLocalFile()).absolutePath(), paths::paymentPageDir());
        QCOMPARE(fx.login.backend.walletOf(fx.account).orders,
                 QStringList{QStringLiteral("type_6/") + fx.account.username});
        mainseams::set(MainWindowSeams());
    }

    void screenshot()
    {
        WalletFixture fx;
        fx.manager->respond(kBalancePath, body("{\"code\":200,\"data\":{\"coinBalance\":1280}}"));
        QPointer<RechargeDialog> dialog = fx.open();
        TRY_COMPARE(labelText(dialog, "rechargeBalance"), QStringLiteral("1280"));
        const QList<QWidget *> cards = cardsOf(dialog);
        clickCard(cards.at(4));
        QCoreApplication::processEvents();
        const QImage shot = saveScreenshot(dialog, QStringLiteral("account_rechargedialog"));
        QVERIFY(!shot.isNull());
        QVERIFY(near(colorAt(shot, dialog, dialog, 6, dialog->height() / 2), "#13151b"));
        auto *row = dialog->findChild<QWidget *>(QStringLiteral("rechargeBalanceRow"));
        QVERIFY(near(colorAt(shot, dialog, row, row->width() - 12, row->height() / 2), "#1a1520"));
        QVERIFY(drawnWith(shot, dialog, dialog->findChild<QLabel *>(QStringLiteral("rechargeBalance")),
                          QColor("#ffd700")));
        QVERIFY(drawnWith(shot, dialog, cards.at(0)->findChildren<QLabel *>().first(),
                          QColor("#ffd700")));
        // The selected card: the accent at 15 % over the dialog's background.
        const QColor tint = colorAt(shot, dialog, cards.at(4), 4, cards.at(4)->height() / 2);
        QVERIFY2(near(tint, QColor(28, 36, 61)), qPrintable(tint.name()));
        QVERIFY(near(colorAt(shot, dialog, cards.at(3), 4, cards.at(3)->height() / 2), "#1a1d26"));
        auto *pay = dialog->findChild<QPushButton *>(QStringLiteral("rechargePay"));
        QVERIFY(near(colorAt(shot, dialog, pay, 8, pay->height() / 2), "#4d7cff"));
        // "取消" keeps the width of its text with room at both sides; "立即支付" takes the rest
        // of the row.
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("rechargeCancel"));
        QCOMPARE(cancel->width(), cancel->sizeHint().width());
        QVERIFY(cancel->width() < 120);
        QVERIFY(cancel->width() >= cancel->fontMetrics().horizontalAdvance(cancel->text()) + 32);
        QCOMPARE(cancel->y(), pay->y());
        QCOMPARE(pay->geometry().right(),
                 dialog->contentsRect().right() - dialog->layout()->contentsMargins().right());
        delete dialog;
    }
};

NUVARIN_TEST_MAIN(TestRechargeDialog)
#include "tst_rechargedialog.moc"
