/*
 * Drives the general and automation settings pages inside a real main window and checks what each
 * setting leads to: the stored value, the toast, and the behaviour of the chat input, window
 * close, autostart entry or key store. The seams set in initTestCase() replace message boxes,
 * quitting and the tray for the whole run and report through the members quits and hasTray. init()
 * clears the stored settings and the autostart entry before it builds a signed-in window, so each
 * case starts from a fresh profile.
 */
#include "account/AutomationPage.h"
#include "app/NimService.h"
#include "chatview/ChatInputWidget.h"
#include "core/MemoryKeyStore.h"
#include "mainwindow/MainWindowSeams.h"
#include "platform/os/XdgAutostart.h"
#include "support/LogCapture.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextEdit>

using namespace testsupport;

namespace {

QString entryFile()
{
    // This is the path the program itself uses, so the cases look at the same file that the switch
    // writes and removes.
    return osautostart::entryPath(QStringLiteral("Nuvarin"));
}

} // namespace

// The general settings (send key, closing, start at login) and the automation settings, each
// tried through its page and then where the program reads it.
class TestGeneralSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Set anew by init() from the fixture of the running case.
    MainWindow *w = nullptr;
    // Counted up by the quit seam in place of ending the program.
    int quits = 0;
    // The tray seam reads this when it is asked, so a case can change it after the window has been
    // built.
    bool hasTray = true;

    QWidget *content() const
    {
        // Looked up on each call, because opening a settings item changes the current page of the
        // stack.
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    template<typename T>
    T *item(const char *name) const
    {
        // Searches the page now shown. A control of another settings page is not found until
        // openSettingsItem() has brought that page up.
        T *found = content()->findChild<T *>(QLatin1String(name));
        if (!found)
            qWarning() << "missing" << name;
        return found;
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QStringList toastTexts() const
    {
        QStringList texts;
        for (QLabel *toast : toastsOn(w))
            texts << toast->text();
        return texts;
    }
    QWidget *openGeneral()
    {
        w->openSettingsItem(QStringLiteral("general_setting"));
        return content();
    }

private slots:
    void initTestCase()
    {
        // Set once for all cases. The lambdas hold this and not copies of the members, so init()
        // can reset the counter and the tray flag without setting the seams again.
        MainWindowSeams seams;
        seams.runMessageBox = [](QMessageBox &) { return int(QMessageBox::No); };
        seams.quit = [this] { ++quits; };
        seams.trayAvailable = [this] { return hasTray; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        mainseams::set(seams);
    }
    void init()
    {
        // The settings and the autostart entry live outside the fixture and would carry over from
        // the case before, so they go before the window is built and can read them.
        QSettings().clear();
        QFile::remove(entryFile());
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        quits = 0;
        hasTray = true;
    }
    void cleanup()
    {
        fx.reset();
        // A case may have put a file where the autostart folder belongs.
        const QString dir = QFileInfo(entryFile()).path();
        // Left in place, the file would keep a later case from creating its entry below that path.
        if (QFileInfo(dir).isFile())
            QFile::remove(dir);
    }

    void freshProfileDefaults()
    {
        openGeneral();
        QVERIFY(item<QCheckBox>("sendWithEnterSwitch")->isChecked());
        QVERIFY(item<QRadioButton>("closeChoice0")->isChecked());
        QVERIFY(!item<QRadioButton>("closeChoice1")->isChecked());
        QVERIFY(!item<QCheckBox>("startAtLoginSwitch")->isChecked());
        w->openSettingsItem(QStringLiteral("pc_automation"));
        QCOMPARE(item<QLineEdit>("apiKeyEdit")->text(), QString());
        QCOMPARE(item<QLineEdit>("apiKeyEdit")->echoMode(), QLineEdit::Password);
        // The default model is shown although nothing is stored, as the check for an empty
        // settings file further down proves.
        QCOMPARE(item<QLineEdit>("modelEdit")->text(), QStringLiteral("qwen3-max"));
        QVERIFY(item<QCheckBox>("confirmBeforeExecBox")->isChecked());
        // Nothing was written by looking.
        QVERIFY(QSettings().allKeys().isEmpty());

        // A stored close choice of neither kind selects neither option.
        QSettings().setValue("window/closeBehavior", 5);
        // Opened again so that the page reads the value 5 just stored.
        openGeneral();
        QVERIFY(!item<QRadioButton>("closeChoice0")->isChecked());
        QVERIFY(!item<QRadioButton>("closeChoice1")->isChecked());
    }

    // The chat input reads the choice at its next key press, without a restart.
    void enterSwitchReachesTheChatInput()
    {
        w->openConversation(fx->friends.at(0).accid);
        auto *input = w->findChild<ChatInputWidget *>(QStringLiteral("messageInput"));
        auto *editor = input->findChild<QTextEdit *>();
        // The spy stands for sending: the input emits returnPressed for the key that sends, and a
        // key that merely breaks the line leaves the count as it is.
        QSignalSpy sends(input, &ChatInputWidget::returnPressed);
        openGeneral();
        auto *toggle = item<QCheckBox>("sendWithEnterSwitch");
        click(toggle);
        QCOMPARE(QSettings().value("send/withEnter").toBool(), false);
        QCOMPARE(toastTexts(), QStringList{"已切换为 Ctrl+Enter 发送"});

        input->setPlainText(QStringLiteral("a"));
        // With the switch off, a plain Return puts a line break into the text and sends nothing.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(sends.size(), 0);
        QVERIFY(input->toPlainText().contains(QLatin1Char('\n')));
        // Ctrl+Return now sends, so the count goes from 0 to 1.
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(sends.size(), 1);

        click(toggle);
        QCOMPARE(QSettings().value("send/withEnter").toBool(), true);
        QCOMPARE(toastTexts().last(), QStringLiteral("已切换为 Enter 发送"));
        // Switched back, plain Return sends again on the same input widget, and the count reaches
        // 2.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(sends.size(), 2);
    }

    void closeChoiceDecidesTheNextClose_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("quits");
        // The program quits when that option is chosen or when there is no tray; minimising needs
        // both closeChoice0 and a tray.
        QTest::newRow("tray, minimise") << "closeChoice0" << true << false;
        QTest::newRow("tray, quit") << "closeChoice1" << true << true;
        // Without a tray nothing could bring the window back.
        QTest::newRow("no tray, minimise") << "closeChoice0" << false << true;
        QTest::newRow("no tray, quit") << "closeChoice1" << false << true;
    }
    void closeChoiceDecidesTheNextClose()
    {
        QFETCH(QString, choice);
        QFETCH(bool, tray);
        // This local hides the member of the same name; the seam's counter is read as this->quits
        // below.
        QFETCH(bool, quits);
        hasTray = tray;
        openGeneral();
        // The other option first, so that the choice is a change.
        const bool first = choice == QLatin1String("closeChoice0");
        click(item<QRadioButton>(first ? "closeChoice1" : "closeChoice0"));
        click(item<QRadioButton>(choice.toLatin1().constData()));
        QCOMPARE(QSettings().value("window/closeBehavior").toInt(), first ? 0 : 1);
        // Two toasts for both choices. For closeChoice1 the first click lands on closeChoice0,
        // which a fresh profile has selected already, and that click still reports a save.
        QCOMPARE(toastTexts(), (QStringList{"已保存", "已保存"}));
        w->close();
        QCOMPARE(this->quits, quits ? 1 : 0);
        // The window disappears in all four rows, so visibility cannot tell minimising from
        // quitting; the counter above does.
        QCOMPARE(w->isVisible(), false);
        // Quitting by closing also tells the back end, and the request arrives some time after
        // close() returns, hence the wait.
        if (quits)
            TRY_COMPARE(fx->login.requestCount("GET", "/user-logout"), 1);
    }

    void startAtLoginEntry()
    {
        openGeneral();
        auto *toggle = item<QCheckBox>("startAtLoginSwitch");
        click(toggle);
        QCOMPARE(toastTexts(), QStringList{"已开启开机自启"});
        // The entry lies in the test's own configuration folder.
        QCOMPARE(entryFile(), qEnvironmentVariable("XDG_CONFIG_HOME") +
                                  QStringLiteral("/autostart/Nuvarin.desktop"));
        QFile entry(entryFile());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        entry.close();
        QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        // The path stands in double quotes, so blanks in it do not split the command.
        QVERIFY(lines.contains(
            QStringLiteral("Exec=\"%1\"").arg(QCoreApplication::applicationFilePath())));

        // Switching off deletes the file and does not just mark it as disabled.
        click(toggle);
        QVERIFY(!QFile::exists(entryFile()));
        QCOMPARE(toastTexts().last(), QStringLiteral("已关闭开机自启"));

        // An entry made by hand, whatever it holds, shows as on.
        QFile byHand(entryFile());
        // Opening a file for writing does not create folders; this relies on the first click
        // having made the autostart folder.
        QVERIFY(byHand.open(QIODevice::WriteOnly));
        byHand.write("[Desktop Entry]\n");
        byHand.close();
        // The page has to be opened again to look at the file; the switch shows whether it exists,
        // and its content here has no Exec line at all.
        openGeneral();
        QVERIFY(item<QCheckBox>("startAtLoginSwitch")->isChecked());
    }

    void unwritableAutostartFolder()
    {
        const QString dir = QFileInfo(entryFile()).path();
        // A plain file takes the folder's place, so no entry can be created below it. Unlike
        // removed write permission, this also stops a privileged user.
        QDir(dir).removeRecursively();
        QFile blocker(dir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        openGeneral();
        auto *toggle = item<QCheckBox>("startAtLoginSwitch");
        click(toggle);
        // After the failure the switch goes back to off and so keeps matching the disk.
        QVERIFY(!toggle->isChecked());
        QCOMPARE(toastTexts(), QStringList{"开启开机自启失败"});
        const QLabel *toast = toastsOn(w).last();
        // The toast has to carry the error colour; the comparison ignores case because a style
        // sheet may spell the hex digits either way.
        QVERIFY2(toast->styleSheet().contains(QStringLiteral("#F53F3F"), Qt::CaseInsensitive),
                 qPrintable(toast->styleSheet()));
        QVERIFY(!QFileInfo(entryFile()).exists());
    }

    void automationSavedAndTheKeyKeptSecret()
    {
        const QString key = QStringLiteral("sk-test-4f2a9c");
        QStringList logged;
        // Capturing begins before the page opens and ends after the second visit, so loading and
        // saving the key are both covered.
        auto capture = std::make_unique<LogCapture>(false);
        w->openSettingsItem(QStringLiteral("pc_automation"));
        // The key is stored without its outer blanks and tab, and a model of nothing but blanks is
        // saved as the default.
        item<QLineEdit>("apiKeyEdit")->setText(QStringLiteral("  ") + key + QStringLiteral(" \t"));
        item<QLineEdit>("modelEdit")->setText(QStringLiteral("   "));
        click(item<QCheckBox>("confirmBeforeExecBox"));
        click(item<QPushButton>("saveAutomationButton"));
        QCOMPARE(toastTexts(), QStringList{"PC自动化助手配置已保存"});
        QSettings settings;
        QCOMPARE(settings.value("automation/model").toString(), QStringLiteral("qwen3-max"));
        QCOMPARE(settings.value("automation/confirmBeforeExec").toBool(), false);
        // The key goes to the key store alone; the settings hold the model and the confirmation
        // flag.
        QVERIFY(!settings.contains("automation/apiKey"));
        QCOMPARE(fx->login.keyStore->value(QLatin1String(AutomationPage::kApiKeyEntry)), key);

        // Opened again: the key comes back from the store.
        item<QLineEdit>("modelEdit")->setText(QStringLiteral(" qwen-plus "));
        // The key field is left untouched here, and saving the new model must not lose the stored
        // key.
        click(item<QPushButton>("saveAutomationButton"));
        w->openSettingsItem(QStringLiteral("pc_automation"));
        QCOMPARE(item<QLineEdit>("apiKeyEdit")->text(), key);
        QCOMPARE(item<QLineEdit>("modelEdit")->text(), QStringLiteral("qwen-plus"));
        QVERIFY(!item<QCheckBox>("confirmBeforeExecBox")->isChecked());
        logged = capture->lines();
        capture.reset();

        // Pending changes are written out first, since the next lines read the settings file
        // itself from disk.
        settings.sync();
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains(key.toUtf8()));
        for (const QString &line : std::as_const(logged))
            QVERIFY2(!line.contains(key), qPrintable(line));

        // A blank key removes the stored one.
        item<QLineEdit>("apiKeyEdit")->setText(QStringLiteral("  "));
        // Blanks alone count as an empty key, and saving then deletes the entry instead of storing
        // an empty text.
        click(item<QPushButton>("saveAutomationButton"));
        QVERIFY(!fx->login.keyStore->contains(QLatin1String(AutomationPage::kApiKeyEntry)));
    }
};

NUVARIN_TEST_MAIN(TestGeneralSettings)
#include "tst_generalsettings.moc"
