#include "account/MePage.h"
#include "account/QrCode.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

bool near(const QColor &colour, const char *name)
{
    const QColor want = QColor::fromString(QLatin1String(name));
    return qAbs(colour.red() - want.red()) < 6 && qAbs(colour.green() - want.green()) < 6 &&
           qAbs(colour.blue() - want.blue()) < 6;
}

// A photo of codes: each text's code side by side on white; "" stands for a code painted over.
QImage codesOnSheet(const QStringList &texts)
{
    QImage sheet(40 + texts.size() * 280, 320, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < texts.size(); ++i) {
        const bool damaged = texts.at(i).isEmpty();
        QImage code =
            makeQrCodePixmap(damaged ? QStringLiteral("unreadable") : texts.at(i), 240).toImage();
        if (damaged)
            QPainter(&code).fillRect(code.rect().adjusted(40, 40, -40, -40), Qt::black);
        painter.drawImage(40 + i * 280, 40, code);
    }
    return sheet;
}

} // namespace

// The personal QR code page with its save, and the scan button's reading of a picture.
class TestQrPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    QTemporaryDir dir;
    QString chosenFile;
    QString savePath;
    QStringList dialogs;
    QStringList boxes;
    Qt::TextFormat boxFormat = Qt::AutoText;
    QMessageBox::StandardButton boxAnswer = QMessageBox::Cancel;

    FakeBackend &backend() { return fx->login.backend; }
    QWidget *content() const
    {
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    template<typename T>
    T *find(const QString &name) const
    {
        return content()->findChild<T *>(name);
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    int lookupsSent()
    {
        int count = 0;
        for (const RecordedRequest &request : backend().requests())
            count += request.path.startsWith(QLatin1String("/user/details/userid/")) ? 1 : 0;
        return count;
    }
    QString link() const { return QStringLiteral("qvex://user/id/%1").arg(fx->account.userId); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        startup::mapWindowsFonts();
        MainWindowSeams seams;
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        seams.chooseFile = [this](QWidget *, const QString &caption, const QString &filter) {
            dialogs << caption + "|" + filter;
            return chosenFile;
        };
        seams.chooseSaveFile = [this](QWidget *, const QString &caption, const QString &proposed,
                                      const QString &filter) {
            dialogs << caption + "|" + proposed + "|" + filter;
            return savePath;
        };
        seams.runMessageBox = [this](QMessageBox &box) {
            QStringList buttons;
            for (QAbstractButton *button : box.buttons())
                buttons << button->text();
            buttons.sort();
            boxes << box.windowTitle() + "|" + box.text() + "|" + buttons.join(",");
            boxFormat = box.textFormat();
            return int(boxAnswer);
        };
        mainseams::set(seams);
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        w->resize(1200, 900);
        backend().chatAccountsByUserId.insert(QStringLiteral("20001"), fx->friends.at(0).accid);
    }
    void cleanupTestCase() { fx.reset(); }
    void init()
    {
        TRY_VERIFY(noReplyRunning());
        dialogs.clear();
        boxes.clear();
        backend().clearRequests();
    }

    // Reached from the Me row; the code carries the user's link, dark modules on white.
    void myCodePage()
    {
        w->switchMainPage(MainWindow::MePage);
        TRY_VERIFY(w->mePage()->isBuilt());
        click(w->findChild<QPushButton *>(QStringLiteral("meRow_my_qrcode")));
        QCOMPARE(content()->objectName(), QStringLiteral("myQrCodePage"));
        QCOMPARE(find<QLabel>(QStringLiteral("qrNameLabel"))->text(), fx->account.nickname);
        auto *code = find<QLabel>(QStringLiteral("qrCodeLabel"));
        QCOMPARE(code->size(), QSize(240, 240));
        QCOMPARE(code->pixmap().size(), QSize(240, 240));
        QCOMPARE(decodeQrCodeText(code->pixmap().toImage()), link());

        const QImage shot = saveScreenshot(w, QStringLiteral("account_myqrcode"));
        QVERIFY(!shot.isNull());
        QVERIFY(near(colorAt(shot, w, content(), 10, content()->height() - 10), "#0d0f14"));
        auto *card = find<QWidget>(QStringLiteral("qrCodeCard"));
        QVERIFY(near(colorAt(shot, w, card, card->width() / 2, 8), "#13151b"));
        // The 18-byte link is a version 3 code: 37 modules with the border, drawn 6 px each
        // (222 px) and scaled to 240, so the finder's top row spans x 26 to 71, y 26 to 32.
        QVERIFY(near(colorAt(shot, w, code, 3, 3), "#ffffff"));
        QVERIFY(near(colorAt(shot, w, code, 40, 29), "#0d0f14"));
        auto *save = find<QPushButton>(QStringLiteral("saveQrCodeButton"));
        QCOMPARE(save->size(), QSize(300, 44));
        QVERIFY(near(colorAt(shot, w, save, 30, 22), "#4d7cff"));
    }

    void saving_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toast");
        QTest::newRow("png") << "code.png"
                             << "已保存";
        QTest::newRow(".jpg name, PNG data") << "code.jpg"
                                             << "已保存";
        QTest::newRow("cancelled") << ""
                                   << "";
        QTest::newRow("folder missing") << "missing/code.png"
                                        << "保存失败";
    }
    void saving()
    {
        QFETCH(QString, name);
        QFETCH(QString, toast);
        w->openSettingsItem(QStringLiteral("my_qrcode"));
        savePath = name.isEmpty() ? QString() : dir.filePath(name);
        ToastWatch toasts(w);
        click(find<QPushButton>(QStringLiteral("saveQrCodeButton")));
        QCOMPARE(dialogs, QStringList{"保存二维码|qrcode.png|PNG图片 (*.png)"});
        QCOMPARE(toasts.texts(), toast.isEmpty() ? QStringList() : QStringList{toast});
        if (toast != QStringLiteral("已保存"))
            return;
        QFile file(savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(8).startsWith("\x89PNG\r\n\x1a\n"));
        const QImage saved(savePath, "PNG");
        // Drawn anew for the file: 37 modules of 13 px.
        QCOMPARE(saved.size(), QSize(481, 481));
        QCOMPARE(decodeQrCodeText(saved), link());
    }

    // A user id too long for any code: the page says so and the save fails.
    void linkTooLong()
    {
        UserInfo &user = NimService::instance()->currentUser;
        const QString userId = user.userId;
        user.userId = QString(1300, QLatin1Char('9'));
        w->openSettingsItem(QStringLiteral("my_qrcode"));
        user.userId = userId;
        auto *code = find<QLabel>(QStringLiteral("qrCodeLabel"));
        QCOMPARE(code->text(), QStringLiteral("二维码生成失败"));
        QVERIFY(code->pixmap().isNull());
        savePath = dir.filePath(QStringLiteral("long.png"));
        ToastWatch toasts(w);
        click(find<QPushButton>(QStringLiteral("saveQrCodeButton")));
        QCOMPARE(toasts.texts(), QStringList{"保存失败"});
        QVERIFY(!QFile::exists(savePath));
    }

    void scanning_data()
    {
        QTest::addColumn<QStringList>("codes"); // empty: a file that is no picture
        QTest::addColumn<int>("opensFriend");   // -1: the open chat stays
        QTest::addColumn<int>("lookups");
        QTest::addColumn<QStringList>("shownBoxes");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("link with blanks")
            << QStringList{" qvex://user/id/20001 \n"} << 0 << 1 << QStringList() << QStringList();
        QTest::newRow("own link: no chat with oneself")
            << QStringList{"qvex://user/id/601"} << -1 << 1 << QStringList()
            << QStringList{"这是你自己的二维码"};
        QTest::newRow("failed lookup") << QStringList{"qvex://user/id/999999"} << -1 << 1
                                       << QStringList() << QStringList{"未找到该用户"};
        QTest::newRow("id with a letter")
            << QStringList{"qvex://user/id/2000a1"} << -1 << 0
            << QStringList{"扫描结果|qvex://user/id/2000a1|关闭,复制"} << QStringList();
        QTest::newRow("damaged and good, shown as plain text")
            << QStringList{"", "<b>hello</b> 世界 "} << -1 << 0
            << QStringList{"扫描结果|<b>hello</b> 世界 |关闭,复制"} << QStringList();
        QTest::newRow("no code") << QStringList{""} << -1 << 0 << QStringList()
                                 << QStringList{"图片中未识别到二维码"};
        QTest::newRow("not a picture")
            << QStringList() << -1 << 0 << QStringList() << QStringList{"图片中未识别到二维码"};
    }
    void scanning()
    {
        QFETCH(QStringList, codes);
        QFETCH(int, opensFriend);
        QFETCH(int, lookups);
        QFETCH(QStringList, shownBoxes);
        QFETCH(QStringList, toasts);
        chosenFile = dir.filePath(QStringLiteral("scan.png"));
        if (codes.isEmpty()) {
            QFile file(chosenFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        } else {
            QVERIFY(codesOnSheet(codes).save(chosenFile));
        }
        const QString before = fx->friends.at(1).accid;
        w->openConversation(before);
        ToastWatch watch(w);
        boxAnswer = QMessageBox::Cancel;
        click(w->findChild<QPushButton *>(QStringLiteral("scanButton")));
        QCOMPARE(dialogs,
                 QStringList{"选择包含二维码的图片|图片 (*.png *.jpg *.jpeg *.bmp *.webp)"});
        const QString opened = opensFriend >= 0 ? fx->friends.at(opensFriend).accid : before;
        TRY_COMPARE(lookupsSent(), lookups);
        TRY_VERIFY(noReplyRunning());
        TRY_COMPARE(watch.texts(), toasts);
        QCOMPARE(w->openConversationId(), opened);
        QCOMPARE(boxes, shownBoxes);
        if (!shownBoxes.isEmpty())
            QCOMPARE(boxFormat, Qt::PlainText);
    }

    void copyingAResult()
    {
        chosenFile = dir.filePath(QStringLiteral("copy.png"));
        QVERIFY(codesOnSheet({QStringLiteral("WIFI:S:home;;")}).save(chosenFile));
        QGuiApplication::clipboard()->clear();
        ToastWatch watch(w);
        boxAnswer = QMessageBox::Ok;
        click(w->findChild<QPushButton *>(QStringLiteral("scanButton")));
        boxAnswer = QMessageBox::Cancel;
        QCOMPARE(boxes, QStringList{"扫描结果|WIFI:S:home;;|关闭,复制"});
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("WIFI:S:home;;"));
        QCOMPARE(watch.texts(), QStringList{"已复制到剪贴板"});
    }

    void cancelledScanDoesNothing()
    {
        chosenFile.clear();
        ToastWatch watch(w);
        click(w->findChild<QPushButton *>(QStringLiteral("scanButton")));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(boxes.isEmpty());
        QVERIFY(watch.texts().isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestQrPages)
#include "tst_qrpages.moc"
