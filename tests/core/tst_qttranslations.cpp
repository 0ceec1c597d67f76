#include "core/Startup.h"
#include "support/TestMain.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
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
        QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
        const QPushButton *shown = box.button(QDialogButtonBox::StandardButton(button));
        QVERIFY(shown);
        // The mnemonic, when the translation keeps one, is not part of what the user reads.
        QString read = shown->text();
        read.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
        QCOMPARE(read, text);
    }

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
