#include "core/Palette.h"
#include "support/LoginDialogFixture.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QSettings>

using namespace testsupport;

namespace {

// What a person can see and reach of every named widget, as one line each.
QStringList shownState(const LoginDialog &dialog)
{
    QStringList lines;
    for (const QWidget *widget : dialog.findChildren<QWidget *>()) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        QString line = widget->objectName() + QLatin1Char(' ');
        const QRect place(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
        QDebug(&line) << place << widget->isVisible() << widget->isEnabled();
        if (auto *field = qobject_cast<const QLineEdit *>(widget))
            QDebug(&line) << field->text() << field->placeholderText();
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            QDebug(&line) << button->text() << button->isChecked();
        if (auto *pushButton = qobject_cast<const QPushButton *>(widget))
            QDebug(&line) << pushButton->isDefault();
        if (auto *text = qobject_cast<const QLabel *>(widget))
            QDebug(&line) << text->text();
        lines << line;
    }
    lines.sort();
    const QWidget *focus = dialog.focusWidget();
    lines << QStringLiteral("focus: ") + (focus ? focus->objectName() : QString());
    return lines;
}

struct Shown
{
    QStringList state;
    QImage picture;
};

// Shows the dialog until its sign-in page is drawn and takes what it shows.
void showAndTake(LoginDialog &dialog, Shown &shown)
{
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY_WITH_TIMEOUT(child<QLineEdit>(&dialog, "accountEdit"), 10000);
    QTRY_VERIFY(edit(&dialog, "accountEdit")->isVisible());
    QCoreApplication::processEvents();
    shown = {shownState(dialog), dialog.grab().toImage()};
    dialog.hide();
}

} // namespace

// The start shows the sign-in window before its pages are built: once they are, the window is
// the one a dialog built at once shows.
class TestLoginFirstFrame : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoginDialogFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<LoginDialogFixture>();
        QFile::remove(LoginDialog::rememberFilePath());
    }
    void cleanup()
    {
        LoginDialog::setBuildAfterFirstFrame(false);
        fx.reset();
    }

    void builtAfterTheFirstFrameShowsTheSame_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<int>("type");
        QTest::newRow("nothing remembered") << QString() << 0;
        QTest::newRow("a remembered phone") << QStringLiteral("13900000000") << 0;
        QTest::newRow("a remembered mail address") << QStringLiteral("user@example.com") << 1;
    }
    void builtAfterTheFirstFrameShowsTheSame()
    {
        QFETCH(QString, remembered);
        QFETCH(int, type);
        if (!remembered.isEmpty()) {
            QSettings file(LoginDialog::rememberFilePath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("remember"), true);
            file.setValue(QStringLiteral("account"), remembered);
            file.setValue(QStringLiteral("type"), type);
            fx->keyStore->write(remembered, QStringLiteral("pw"));
        }

        LoginDialog atOnce(loginServices());
        Shown expected;
        showAndTake(atOnce, expected);
        QVERIFY(!expected.picture.isNull());

        LoginDialog::setBuildAfterFirstFrame(true);
        LoginDialog later(loginServices());
        LoginDialog::setBuildAfterFirstFrame(false);
        // Nothing to lay out before the window is up.
        QVERIFY(later.findChildren<QWidget *>().isEmpty());
        QVERIFY(!later.layout());
        QCOMPARE(later.size(), atOnce.size());
        QCOMPARE(later.windowTitle(), atOnce.windowTitle());
        Shown shown;
        showAndTake(later, shown);
        QVERIFY(!shown.picture.isNull());

        QCOMPARE(shown.state, expected.state);
        QCOMPARE(shown.picture, expected.picture);
        if (!remembered.isEmpty())
            QCOMPARE(edit(&later, "passwordEdit")->text(), QStringLiteral("pw"));
    }

    // The heading is a plain label: it takes the room and draws the pixels of the first-level
    // rich-text heading it stands for.
    void headingDrawsAsTheRichTextHeading()
    {
        LoginDialog dialog(loginServices());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLabel *heading = label(&dialog, "heading");
        QVERIFY(heading);
        QCOMPARE(heading->textFormat(), Qt::AutoText);
        QVERIFY(!Qt::mightBeRichText(heading->text()));
        auto *richText = new QLabel(palette::sheet("<h1 style='color:$text'>Nuvarin</h1>"),
                                    heading->parentWidget());
        richText->setTextFormat(Qt::RichText);
        richText->setAlignment(Qt::AlignCenter);
        QCOMPARE(heading->sizeHint(), richText->sizeHint());
        richText->setGeometry(heading->geometry());
        richText->show();
        QCOMPARE(heading->grab().toImage(), richText->grab().toImage());
    }

    // The dialog made after the one that builds later is built at once again.
    void onlyDialogsMadeWhileAskedWait()
    {
        LoginDialog::setBuildAfterFirstFrame(true);
        LoginDialog later(loginServices());
        LoginDialog::setBuildAfterFirstFrame(false);
        LoginDialog atOnce(loginServices());
        QVERIFY(!child<QLineEdit>(&later, "accountEdit"));
        QVERIFY(child<QLineEdit>(&atOnce, "accountEdit"));
    }

    // Keys and clicks that reach the window before its pages are built change nothing.
    void inputBeforeThePagesIsHarmless()
    {
        LoginDialog::setBuildAfterFirstFrame(true);
        LoginDialog later(loginServices());
        LoginDialog::setBuildAfterFirstFrame(false);
        QTest::keyClick(&later, Qt::Key_Return);
        QTest::mouseClick(&later, Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY(later.findChildren<QWidget *>().isEmpty());
        QCOMPARE(fx->requestCount("POST", QStringLiteral("/login")), 0);
        Shown shown;
        showAndTake(later, shown);
        QVERIFY(edit(&later, "accountEdit")->text().isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestLoginFirstFrame)
#include "tst_loginfirstframe.moc"
