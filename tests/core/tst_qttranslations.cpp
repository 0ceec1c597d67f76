/*
 * Checks that Qt's own widgets read Chinese once the application's translations are installed, and
 * that file dialogs open in a sensible folder. The translator is installed once, before the tests
 * build widgets, since these take their texts when they are created. The tests then read labels
 * back from real button boxes, a message box and a file dialog.
 */
#include "app/Startup.h"
#include "core/FileChooser.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot once before the tests, and a failure here stops them from running.
    void initTestCase() { QVERIFY(startup::installQtTranslations(*qApp)); }

    void standardButtonsReadChinese_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("yes") << int(QDialogButtonBox::Yes) << QStringLiteral("是");
        QTest::newRow("no") << int(QDialogButtonBox::No) << QStringLiteral("否");
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << QStringLiteral("取消");
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << QStringLiteral("确定");
    }

    void standardButtonsReadChinese()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        // The box is built with just the one button under test, so a null pointer below means that
        // it was not created.
        QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
        const QPushButton *shown = box.button(QDialogButtonBox::StandardButton(button));
        QVERIFY(shown);
        // The mnemonic, when the translation keeps one, is not part of what the user reads.
        QString read = shown->text();
        // Removes a bracketed mnemonic whole or else a lone ampersand: "是(&Y)" becomes "是".
        read.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        QCOMPARE(read, text);
    }

    // Qt's own file dialog reads Chinese, and opens in the pictures folder, else at home, never
    // in the program's folder.
    void fileDialogReadsChineseWhereThePicturesAre()
    {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QDir(pictures).removeRecursively();
        // With the pictures folder gone, the start folder falls back to home. Once the folder
        // exists the answer changes, so it has to be looked up on each call and not remembered.
        QCOMPARE(filechooser::startDir(), QDir::homePath());
        QVERIFY(QDir().mkpath(pictures));
        QCOMPARE(filechooser::startDir(), pictures);
        // A proposed name goes there too; a chosen folder stays.
        QCOMPARE(filechooser::proposedPath(QStringLiteral("qrcode.png")),
                 pictures + QStringLiteral("/qrcode.png"));
        QCOMPARE(filechooser::proposedPath(QStringLiteral("/tmp/qrcode.png")),
                 QStringLiteral("/tmp/qrcode.png"));

        QFileDialog dialog(nullptr, QStringLiteral("选择图片"), filechooser::startDir());
        // The labels looked up below are Qt widgets found by object name. A native dialog would
        // not have them, and findChild would return null.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Both sides go through QDir so that differences in spelling, such as a trailing slash, do
        // not matter.
        QCOMPARE(QDir(dialog.directory()).absolutePath(), QDir(pictures).absolutePath());
        const auto read = [&](const char *name) {
            QString text = dialog.findChild<QLabel *>(QLatin1String(name))->text();
            return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        };
        QCOMPARE(read("lookInLabel"), QStringLiteral("查找范围："));
        QCOMPARE(read("fileNameLabel"), QStringLiteral("文件名称："));
        QCOMPARE(read("fileTypeLabel"), QStringLiteral("文件类型："));
        auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        // Only the beginning is compared because the translation may append a mnemonic, such as
        // "(&O)".
        QVERIFY(buttons->button(QDialogButtonBox::Open)->text().startsWith(QStringLiteral("打开")));
        QVERIFY(
            buttons->button(QDialogButtonBox::Cancel)->text().startsWith(QStringLiteral("取消")));
        testsupport::saveScreenshot(&dialog, QStringLiteral("qt_file_dialog"));
    }

    // The question tells the user to press “是”, so the button has to carry that very word.
    void questionBoxButtonsMatchTheQuestion()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("请按“是”"),
                        QMessageBox::Yes | QMessageBox::Cancel);
        QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
        QVERIFY(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("取消")));
    }
};

NUVARIN_TEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
